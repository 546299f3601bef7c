// The Linux mode under hostile runs, as a real process: closed standard
// descriptors, outputs and inputs named through descriptors, terminals
// however named, FIFOs, links planted in a sticky directory, command-line
// text that holds controls, and limits on descriptors and memory. Each run
// either succeeds with the right bytes or fails with its one message, the
// old tag file as it was and no new file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/address_space_sweep.h"
#include "testing/descriptor_run.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/terminal_run.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::Descriptor;
using testing::DescriptorRunResult;
using testing::DescriptorRunSetup;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

const std::string kOldTag = tag_record("Old tagline");
const std::string kList = "hello\nworld\n";
const std::string kRecords = tag_record("hello") + tag_record("world");
// Longer than the records, so that a write at its start without a cut
// leaves its end.
const std::string kNumbers = [] {
  std::string numbers;
  while (numbers.size() < 200) numbers += "0123456789";
  return numbers;
}();

constexpr Descriptor::Kind kClosed = Descriptor::Kind::kClosed;
constexpr Descriptor::Kind kFile = Descriptor::Kind::kFile;

Descriptor closed(int fd) { return {fd, kClosed, {}, 0, false}; }
Descriptor file(int fd, const char* name, int flags, bool deleted = false) {
  return {fd, kFile, name, flags, deleted};
}

// The files of a run's directory before it.
const std::vector<std::string> kFixture{"VARO.TAG", "l.txt",    "log",  "numbers.txt",
                                        "out.fifo", "tags.txt", "w.txt"};

void make_fixture(const TempDir& dir) {
  dir.write("VARO.TAG", kOldTag);
  dir.write("l.txt", kList);
  dir.write("log", "a log line\n");
  dir.write("numbers.txt", kNumbers);
  dir.write("w.txt", std::string(70, 'x') + "\nshort\n");
  dir.write("tags.txt", tag_record("listed"));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0666), 0);
}

struct DescriptorCase {
  const char* title;
  std::vector<std::string> arguments;
  std::vector<Descriptor> descriptors;
  int exit_code;
  std::string errors;
  std::string tag_file = kOldTag;
  // What some descriptors received: a pipe's bytes, a file's when the run
  // had ended.
  std::map<int, std::string> received = {};
};

std::ostream& operator<<(std::ostream& out, const DescriptorCase& c) { return out << c.title; }

const DescriptorCase kDescriptorCases[] = {
    // No new file takes a closed standard descriptor's number.
    {"standard input closed, read as the list",
     {"--linux"},
     {closed(0)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"standard error closed: the warnings are lost, not recorded",
     {"--linux", "-v", "w.txt"},
     {closed(2)},
     0,
     "",
     tag_record("short")},
    {"-o - to a closed standard output",
     {"--linux", "-o", "-", "l.txt"},
     {closed(1)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"--list to a closed standard output",
     {"--list", "tags.txt"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"--list of a closed standard input",
     {"--list", "-"},
     {closed(0)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"--linux --version to a closed standard output",
     {"--linux", "--version"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"--linux --help to a closed standard output",
     {"--linux", "--help"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"the front door's --version to a closed standard output",
     {"--version"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    // Every output that is one of the inputs is refused.
    {"/dev/stdout appending to the list",
     {"--linux", "-o", "/dev/stdout", "l.txt"},
     {file(1, "l.txt", O_WRONLY | O_APPEND)},
     1,
     "dirarad: l.txt: input file is output file\n",
     kOldTag,
     {{1, kList}}},
    {"-o - appending to the list",
     {"--linux", "-o", "-", "l.txt"},
     {file(1, "l.txt", O_WRONLY | O_APPEND)},
     1,
     "dirarad: l.txt: input file is output file\n",
     kOldTag,
     {{1, kList}}},
    {"a FIFO that is also an input",
     {"--linux", "-o", "out.fifo", "out.fifo"},
     {},
     1,
     "dirarad: out.fifo: input file is output file\n"},
};

class DescriptorsTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorsTest, EachRunSucceedsOrFailsWithItsMessageAndLosesNothing) {
  const DescriptorCase& c = GetParam();
  TempDir dir;
  make_fixture(dir);
  DescriptorRunSetup setup;
  setup.directory = dir.path();
  setup.descriptors = c.descriptors;
  const DescriptorRunResult run = testing::run_with_descriptors(c.arguments, setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag_file);
  EXPECT_EQ(dir.read("l.txt"), kList);
  for (const auto& [fd, bytes] : c.received) {
    const auto got = run.received.find(fd);
    EXPECT_EQ(got == run.received.end() ? "(nothing)" : got->second, bytes) << "descriptor " << fd;
  }
  // No new file, and no file named for a descriptor link's text.
  EXPECT_EQ(dir.entries(), kFixture);
}

INSTANTIATE_TEST_SUITE_P(Table, DescriptorsTest, ::testing::ValuesIn(kDescriptorCases));

// Text of the command line that a message quotes is escaped as a name is.
TEST(LinuxModeCommandLine, QuotedTextBringsNoControl) {
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"--linux", "--x\x1b]0;T\x07"}, "dirarad: unknown option '--x\\x1B]0;T\\x07'"},
      {{"--linux", "-\x1b"}, "dirarad: unknown option '-\\x1B'"},
      {{"--linux", "--encoding=\x1b[31mx", "l.txt"},
       "dirarad: character set '\\x1B[31mx' refused: unknown character set"},
      {{"--list", "--encoding=\x1b[31mx"},
       "dirarad: character set '\\x1B[31mx' refused: unknown character set"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const RunResult run = run_dirarad(c.arguments, testing::run_in(dir));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, c.errors + "; see 'dirarad --linux --help'\n");
  }
}

// Where the owner of the old file cannot be kept, its group still is, for
// a user who may set it: here the user's own group, in a directory whose
// set-group-ID bit would give the new file the directory's group.
TEST(LinuxModeOutputOwner, TheGroupIsKeptWhenTheOwnerCannotBe) {
  const auto user = testing::unprivileged_user();
  if (!user || geteuid() != 0) GTEST_SKIP() << "no other user to run as";
  const passwd* account = getpwuid(*user);
  const gid_t group = account != nullptr ? account->pw_gid : *user;
  const gid_t directory_group = 23456;
  ASSERT_NE(group, directory_group);
  TempDir dir;
  dir.write("l.txt", kList);
  dir.write("VARO.TAG", kOldTag);
  ASSERT_EQ(chown((dir / "VARO.TAG").c_str(), 0, group), 0);
  fs::permissions(dir / "VARO.TAG", static_cast<fs::perms>(0664));
  ASSERT_EQ(chown(dir.path().c_str(), 0, directory_group), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 02777), 0);
  RunOptions options = testing::run_in(dir);
  options.user = user;
  const RunResult run = run_dirarad({"--linux", "l.txt"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  struct stat status;
  ASSERT_EQ(stat((dir / "VARO.TAG").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, *user);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(dir.read("VARO.TAG"), kRecords);
}

// A host with few descriptors left: every limit gives the records,
// spelled by the transliteration, or a failure with its message and the
// old tag file (or, below what the loader needs, a program that never
// started); never a '?' for a character that has a spelling.
TEST(LinuxModeDescriptorLimit, EveryLimitGivesTheRecordsOrAFailure) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "a sanitizer's checks of memory take descriptors of their own (a pipe)";
#endif
  TempDir dir;
  dir.write("l.txt", "5 \xe2\x82\xac\xe2\x80\xa6\n");
  const std::string records = tag_record("5 EUR...");
  bool failed = false;
  for (long limit = 3; limit <= 16; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    dir.write("VARO.TAG", kOldTag);
    DescriptorRunSetup setup;
    setup.directory = dir.path();
    setup.descriptor_limit = limit;
    const DescriptorRunResult run = testing::run_with_descriptors({"--linux", "l.txt"}, setup);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"VARO.TAG", "l.txt"}));
    if (run.exit_code == 0) {
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(dir.read("VARO.TAG"), records);
      continue;
    }
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
    if (run.exit_code == 127) continue;
    failed = true;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex("dirarad: [^\n]*: Too many open files\n|"
                                                        "dirarad: character conversion: [^\n]*\n")))
        << run.errors;
  }
  EXPECT_TRUE(failed) << "no limit was low enough to fail";
}

struct MemoryCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string input;  // l.txt
  std::string tag;    // VARO.TAG after a whole run
  std::string output = "";
};

std::ostream& operator<<(std::ostream& out, const MemoryCase& c) { return out << c.title; }

class LinuxModeAddressSpaceTest : public ::testing::TestWithParam<MemoryCase> {};

// Every limit gives a whole run, "memory exhausted" that left the old tag
// file byte for byte and no new file, or a program that never started; no
// limit aborts it.
TEST_P(LinuxModeAddressSpaceTest, EveryLimitGivesAWholeRunOrMemoryExhausted) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here";
#endif
  const MemoryCase& c = GetParam();
  TempDir dir;
  dir.write("l.txt", c.input);
  const auto run_under = [&](long limit) {
    dir.write("VARO.TAG", kOldTag);
    RunOptions options = testing::run_in(dir);
    options.address_space_limit = limit;
    const RunResult run = run_dirarad(c.arguments, options);
    const std::string tag = dir.read("VARO.TAG");
    const bool no_new_file = dir.entries() == std::vector<std::string>{"VARO.TAG", "l.txt"};
    if (run.exit_code == 0 && run.errors.empty() && run.output == c.output && tag == c.tag &&
        no_new_file) {
      return testing::Outcome::kWhole;
    }
    if (run.exit_code == 1 && run.errors == "dirarad: memory exhausted\n" && tag == kOldTag &&
        run.output.empty() && no_new_file) {
      return testing::Outcome::kOutOfMemory;
    }
    if (run.exit_code == 127 && run.output.empty() && tag == kOldTag && no_new_file) {
      return testing::Outcome::kNeverStarted;
    }
    ADD_FAILURE() << "limit " << limit << ": exit " << run.exit_code << ", signal " << run.signal
                  << ", output " << ::testing::PrintToString(run.output) << ", errors "
                  << ::testing::PrintToString(run.errors) << ", tag file of " << tag.size()
                  << " bytes, entries " << ::testing::PrintToString(dir.entries());
    return testing::Outcome::kOther;
  };
  const testing::SweepResult sweep = testing::sweep_address_space(run_under);
  if (sweep.other_seen) return;
  EXPECT_TRUE(sweep.out_of_memory_seen);
  EXPECT_NE(sweep.whole_from, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinuxModeAddressSpaceTest,
    ::testing::Values(MemoryCase{"a_list_with_characters_to_spell",
                                 {"--linux", "l.txt"},
                                 "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d\n",
                                 tag_record("caf\x82 \"quoted\"")},
                      MemoryCase{"a_list_in_latin1",
                                 {"--linux", "--encoding=latin1", "l.txt"},
                                 "caf\xe9\n",
                                 tag_record("caf\x82")},
                      MemoryCase{"a_tag_file_listed",
                                 {"--list", "-o", "VARO.TAG", "l.txt"},
                                 tag_record("listed"),
                                 "listed\n"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
