// What the Linux mode says on standard error for a nightly job: no
// warnings under -q, a dropped tagline's length as the list has it where
// the conversion changed it, and a new file that cannot be made named by
// its directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/records.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::run_dirarad;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

const std::string kWarnings =
    "dirarad: w.txt:2: tagline dropped: 66 characters, longer than 65\n"
    "dirarad: w.txt:3: a character became '?': code page 437 has no spelling of it\n";
const std::string kSummary = "dirarad: 2 taglines written, 1 dropped, to VARO.TAG\n";

// -q leaves out the warnings and nothing else: the tag file, the exit
// status and -v's summary stay.
TEST(LinuxModeQuiet, LeavesOutTheWarningsOnly) {
  const struct {
    std::vector<std::string> options;
    std::string errors;
  } cases[] = {
      {{}, kWarnings},     {{"-q"}, ""}, {{"--quiet"}, ""}, {{"-v"}, kWarnings + kSummary},
      {{"-qv"}, kSummary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no option" : c.options[0]);
    TempDir dir;
    dir.write("w.txt", "ok\n" + std::string(66, 'x') + "\n\xe5\xad\x97\n");
    std::vector<std::string> arguments = {"--linux"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.emplace_back("w.txt");
    const RunResult run = run_dirarad(arguments, run_in(dir));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(dir.read("VARO.TAG"), tag_record("ok") + tag_record("?"));
  }
}

TEST(LinuxModeQuiet, StillSaysWhyARunFailed) {
  TempDir dir;
  const RunResult run = run_dirarad({"--linux", "-q", "nosuch.txt"}, run_in(dir));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "dirarad: nosuch.txt: No such file or directory\n");
}

// A dropped tagline's length is its code page 437 bytes; where the
// conversion spelled a character in several bytes, the list's own count
// of its characters (its spaces at both ends left out) comes too.
struct DroppedCase {
  const char* title;
  std::vector<std::string> options;
  std::string line;
  std::string warning;  // after "dirarad: l.txt:1: "
};

void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.title; }

class LinuxModeDroppedTest : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(LinuxModeDroppedTest, TellsBothLengths) {
  const DroppedCase& c = GetParam();
  TempDir dir;
  dir.write("l.txt", c.line + "\nkept\n");
  std::vector<std::string> arguments = {"--linux"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.emplace_back("l.txt");
  const RunResult run = run_dirarad(arguments, run_in(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "dirarad: l.txt:1: " + c.warning + "\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("kept"));
}

const std::string kEllipsis = "\xe2\x80\xa6";
const std::string kEuro = "\xe2\x82\xac";

std::string times(int count, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinuxModeDroppedTest,
    ::testing::Values(
        DroppedCase{
            "ascii", {}, std::string(66, 'x'), "tagline dropped: 66 characters, longer than 65"},
        DroppedCase{"an_ellipsis_spelled_as_three_dots",
                    {},
                    std::string(64, 'x') + kEllipsis,
                    "tagline dropped: 67 characters in code page 437, 65 in the list"},
        DroppedCase{"spaces_at_both_ends_left_out",
                    {},
                    "  " + times(22, kEuro) + "  ",
                    "tagline dropped: 66 characters in code page 437, 22 in the list"},
        DroppedCase{"accents_keep_their_length",
                    {},
                    times(66, "\xc3\xa9"),
                    "tagline dropped: 66 characters, longer than 65"},
        DroppedCase{"another_character_set",
                    {"--encoding=cp1252"},
                    std::string(64, 'x') + "\x85",
                    "tagline dropped: 67 characters in code page 437, 65 in the list"}),
    [](const auto& test) { return std::string(test.param.title); });

// An ill-formed part is one '?' and one character of the list: the
// length is the same, and the '?' is told.
TEST(LinuxModeDropped, AnIllFormedPartCountsAsOneCharacter) {
  TempDir dir;
  dir.write("l.txt", std::string(65, 'x') + "\xe2\x82" + kEllipsis + "\n");
  const RunResult run = run_dirarad({"--linux", "--encoding=utf-8", "l.txt"}, run_in(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "dirarad: l.txt:1: a character became '?': code page 437 has no spelling of it\n"
            "dirarad: l.txt:1: tagline dropped: 69 characters in code page 437, 67 in the "
            "list\n");
}

// The new file is made in the output's directory: where it cannot be, the
// message names that directory, as the path reads once the output's links
// are followed, and the old output stays.
TEST(LinuxModeOutputDirectory, ThatRefusesTheNewFileIsNamed) {
  const auto user = testing::unprivileged_user();
  if (!user) GTEST_SKIP() << "no unprivileged user to run as";
  const struct {
    std::vector<std::string> output;
    std::string output_file;
    std::string errors;
  } cases[] = {
      {{}, "VARO.TAG", "dirarad: cannot create a file in .: Permission denied\n"},
      {{"-o", "sub/varo.tag"},
       "sub/varo.tag",
       "dirarad: cannot create a file in sub: Permission denied\n"},
      // A relative link is read from the directory that holds it.
      {{"-o", "link"},
       "sub/varo.tag",
       "dirarad: cannot create a file in ./sub: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors);
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/varo.tag", dir / "link");
    const std::string old = tag_record("old");
    dir.write("l.txt", "new\n");
    dir.write(c.output_file, old);
    // The output itself may be written; its directory may not.
    fs::permissions(dir / c.output_file, static_cast<fs::perms>(0666));
    const fs::path locked = c.output_file == "VARO.TAG" ? dir.path() : dir / "sub";
    fs::permissions(locked, static_cast<fs::perms>(0555));
    RunOptions options = run_in(dir);
    options.user = user;
    std::vector<std::string> arguments = {"--linux"};
    arguments.insert(arguments.end(), c.output.begin(), c.output.end());
    arguments.emplace_back("l.txt");
    const RunResult run = run_dirarad(arguments, options);
    fs::permissions(locked, fs::perms::all);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(dir.read(c.output_file), old);
  }
}

}  // namespace
}  // namespace dirarad
