// The built program on real files: exact standard output, VARO.TAG and
// exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::report_pattern;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;

// A working directory whose own absolute name the program can be given:
// every part of it fits eight characters, so the name reaches it unshaped.
class ShortDir : public testing::TempDir {
 public:
  // The "d" and six replaced characters make seven, within the eight of a DOS name part. The row
  // that passes "{dir}/varo.tag" relies on this.
  ShortDir() : TempDir("/tmp/dXXXXXX") {}

  // Keeps a missing file apart from an empty one: nullopt means no such file, while "" is a tag
  // file that was opened and cut but got no record.
  std::optional<std::string> read_if_there(const std::string& name) const {
    if (!exists(name)) return std::nullopt;
    return read(name);
  }
};

// One whole record that a run cuts as soon as it opens the tag file for output. Finding it
// unchanged at the end shows that the run stopped before that point.
const std::string kOldTag = tag_record("Old tagline");

// The console text, followed by the report when the run fails.
void expect_output(const std::string& output, const std::string& console,
                   const std::optional<std::string>& message) {
  if (!message) {
    EXPECT_EQ(output, console);
    return;
  }
  // The prefix is asserted first because substr throws when the output is shorter than the console
  // text. ASSERT leaves only this helper, so the caller's later checks still run.
  ASSERT_EQ(output.substr(0, console.size()), console) << output;
  // regex_match has to cover the whole rest of the output, so text before or after the report
  // fails the test as well.
  EXPECT_TRUE(std::regex_match(output.substr(console.size()), report_pattern(*message))) << output;
}

// The rows fill this struct by position. The members from entries on have defaults, so a row can
// stop after tag, but one that sets a late member such as tag_name must spell out those before it.
struct FilesCase {
  const char* title;
  std::function<void(const ShortDir&)> set_up;
  // The arguments; "{dir}" stands for the working directory's path.
  std::vector<std::string> arguments;
  std::string console;                    // what precedes the report
  std::optional<std::string> message;     // the report's message, when the run fails
  std::optional<std::string> tag;         // the tag file at the end; none: no such file
  std::vector<std::string> entries = {};  // when not empty: the directory at the end
  std::optional<long> file_size_limit = std::nullopt;
  // The set_up of such a row must create VARO.TAG, since changing the permissions of a missing
  // file throws.
  bool read_only_tag = false;         // run as a user that may not write VARO.TAG
  std::string tag_name = "VARO.TAG";  // the host's name of the tag file
  std::optional<std::string> standard_input = std::nullopt;  // else /dev/null
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's title.
std::ostream& operator<<(std::ostream& out, const FilesCase& c) { return out << c.title; }

void old_tag(const ShortDir& dir) { dir.write("VARO.TAG", kOldTag); }

class FilesEndToEndTest : public ::testing::TestWithParam<FilesCase> {};

TEST_P(FilesEndToEndTest, LeavesTheseBytes) {
  const FilesCase& c = GetParam();
  ShortDir dir;
  c.set_up(dir);
  RunOptions options;
  options.directory = dir.path();
  options.file_size_limit = c.file_size_limit;
  options.standard_input = c.standard_input;
  if (c.read_only_tag) {
    fs::permissions(dir / "VARO.TAG",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root may write a file whatever its permission bits say, so under root the program has to run
    // as another user for the read-only tag file to matter. Without such a user the case is
    // skipped.
    if (geteuid() == 0) {
      options.user = testing::unprivileged_user();
      if (!options.user) GTEST_SKIP() << "no unprivileged user to run as";
    }
  }
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    // Replaces the first "{dir}" in an argument; 5 is the length of that mark.
    if (const auto at = argument.find("{dir}"); at != std::string::npos) {
      argument.replace(at, 5, dir.path().string());
    }
  }

  const RunResult result = run_dirarad(arguments, options);

  // The status is 0 for the rows that end in a report too; the report itself is checked in the
  // output.
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  expect_output(result.output, c.console, c.message);
  EXPECT_EQ(dir.read_if_there(c.tag_name), c.tag);
  // An empty list means that the row makes no claim about the directory, not that the directory
  // must be empty.
  if (!c.entries.empty()) {
    EXPECT_EQ(dir.entries(), c.entries);
  }
}

// The expected tag file tells how far a failing run came. With kOldTag the input's open or the tag
// file's own open failed, as for "scrn:" read as a list. With "" the tag file had already been cut
// when the error came, as for "kybd:" read as a list. In rumours mode the two devices change
// places.
INSTANTIATE_TEST_SUITE_P(
    Table, FilesEndToEndTest,
    ::testing::Values(
        FilesCase{"missing_list", old_tag, {"nosuch.txt"}, "", "File not found", kOldTag},
        FilesCase{"missing_directory", old_tag, {"nodir\\list.txt"}, "", "Path not found", kOldTag},
        FilesCase{"directory_as_input",
                  [](const ShortDir& dir) {
                    old_tag(dir);
                    fs::create_directory(dir / "sub");
                  },
                  {"sub"},
                  "",
                  "Path/File access error",
                  kOldTag},
        FilesCase{"directory_as_rumours_input",
                  [](const ShortDir& dir) {
                    old_tag(dir);
                    // Rumours mode creates a missing input, but here the name exists as a
                    // directory, so the error is the same as for a list.
                    fs::create_directory(dir / "sub");
                  },
                  {"sub", "/e"},
                  "",
                  "Path/File access error",
                  kOldTag},
        FilesCase{"input_typed_varo_tag", old_tag, {"varo.tag"}, "", "File already open", kOldTag},
        FilesCase{"input_typed_dot_backslash_varo_tag",
                  old_tag,
                  {".\\VARO.TAG"},
                  "",
                  "File already open",
                  kOldTag},
        FilesCase{"input_by_its_absolute_name_with_slashes",
                  old_tag,
                  {"{dir}/varo.tag"},
                  "",
                  "File already open",
                  kOldTag},
        FilesCase{"input_through_a_symbolic_link",
                  [](const ShortDir& dir) {
                    old_tag(dir);
                    // The link has another name but leads to the same file, so the input must be
                    // recognised by the file it reaches and not by its spelling.
                    fs::create_symlink("VARO.TAG", dir / "link.tag");
                  },
                  {"link.tag"},
                  "",
                  "File already open",
                  kOldTag},
        FilesCase{"old_tag_file_cut_by_an_empty_list",
                  [](const ShortDir& dir) {
                    // 1000 bytes are no whole number of 65-byte records. An empty list writes
                    // nothing over them, so only cutting the file at its open can leave it empty.
                    dir.write("VARO.TAG", std::string(1000, 'x'));
                    dir.write("empty.txt", "");
                  },
                  {"empty.txt"},
                  "",
                  std::nullopt,
                  ""},
        FilesCase{"old_tag_file_in_lower_case_is_the_one_cut",
                  [](const ShortDir& dir) {
                    // The tag file is found whatever its case. The row's directory listing shows
                    // that no second VARO.TAG appears beside it, and without the cut 935 old bytes
                    // would follow the new record.
                    dir.write("varo.tag", std::string(1000, 'x'));
                    dir.write("list.txt", "Hello\r\n");
                  },
                  {"list.txt"},
                  "Hello\r\n",
                  std::nullopt,
                  tag_record("Hello"),
                  {"list.txt", "varo.tag"},
                  std::nullopt,
                  false,
                  "varo.tag"},
        FilesCase{"missing_rumours_input_created_in_its_normalised_spelling",
                  [](const ShortDir&) {},
                  {"rumours.bbs", "/e"},
                  "\r\n",
                  std::nullopt,
                  tag_record(""),
                  {"RUMOURS.BBS", "VARO.TAG"}},
        FilesCase{"input_found_in_another_case",
                  [](const ShortDir& dir) { dir.write("Tags.Txt", "Hello\r\n   World  \r\n"); },
                  {"tags.txt"},
                  "Hello\r\nWorld\r\n",
                  std::nullopt,
                  tag_record("Hello") + tag_record("World"),
                  {"Tags.Txt", "VARO.TAG"}},
        FilesCase{"nul_as_the_list", old_tag, {"nul"}, "", std::nullopt, ""},
        FilesCase{"nul_as_the_rumours_file",
                  old_tag,
                  {"nul", "/e"},
                  "\r\n",
                  std::nullopt,
                  tag_record("")},
        FilesCase{"kybd_as_the_list", old_tag, {"kybd:"}, "", "Illegal function call", ""},
        FilesCase{
            "kybd_as_the_rumours_file", old_tag, {"kybd:", "/e"}, "", "Bad file mode", kOldTag},
        FilesCase{"scrn_as_the_list", old_tag, {"scrn:"}, "", "Bad file mode", kOldTag},
        FilesCase{
            "scrn_as_the_rumours_file", old_tag, {"scrn:", "/e"}, "", "Illegal function call", ""},
        FilesCase{"lpt1_x_as_the_list", old_tag, {"lpt1:x"}, "", "Bad file mode", kOldTag},
        FilesCase{
            "lpt1_x_as_the_rumours_file", old_tag, {"lpt1:x", "/e"}, "", "Bad file name", kOldTag},
        FilesCase{"read_only_tag_file",
                  [](const ShortDir& dir) {
                    // The file has to exist before the test takes away its write permission.
                    old_tag(dir);
                    // The list itself can be read, so the access error can only come from opening
                    // the tag file.
                    dir.write("list.txt", "Hello\r\n");
                  },
                  {"list.txt"},
                  "",
                  "Path/File access error",
                  kOldTag,
                  {},
                  std::nullopt,
                  true},
        // 100 bytes take the first record and 35 bytes of the second.
        FilesCase{"full_disk",
                  [](const ShortDir& dir) { dir.write("list.txt", "One\rTwo\rThree\r"); },
                  {"list.txt"},
                  "One\r\nTwo\r\n",
                  "Disk full",
                  tag_record("One") + tag_record("Two").substr(0, 35),
                  {},
                  100},
        FilesCase{"con_reads_the_list_from_the_standard_input",
                  old_tag,
                  {"con"},
                  "Hello\r\nWorld\r\n",
                  std::nullopt,
                  tag_record("Hello") + tag_record("World"),
                  {},
                  std::nullopt,
                  false,
                  "VARO.TAG",
                  "Hello\r\nWorld\r\n"},
        // One whole record through the pipe, then the empty one past its end.
        FilesCase{"con_reads_rumours_records_from_the_standard_input",
                  old_tag,
                  {"con", "/e"},
                  "Hello\r\n\r\n",
                  std::nullopt,
                  tag_record("Hello") + tag_record(""),
                  {},
                  std::nullopt,
                  false,
                  "VARO.TAG",
                  std::string("\x05Hello") + std::string(250, '\0')}),
    [](const auto& test) { return std::string(test.param.title); });

// With standard output closed, the tag file would be the next file opened
// on its fd, and the console text, once there is more of it than the
// program gathers, would land in it.
TEST(FilesEndToEndClosedOutputTest, TheTagFileHoldsOnlyItsRecords) {
  ShortDir dir;
  std::string list;
  std::string records;
  for (int i = 0; i < 2000; ++i) {
    // The longest of these has 15 + 4 + 40 = 59 characters and fits a record, so no line is
    // dropped and each one has its record.
    const std::string tagline = "Tagline number " + std::to_string(i) + std::string(40, '.');
    list += tagline + "\r\n";
    records += tag_record(tagline);
  }
  RunOptions options;
  options.directory = dir.path();
  // This leaves descriptor 1 free in the program, and opening a file takes the lowest free number.
  options.close_standard_output = true;
  // The list makes about 120,000 bytes of console text, enough to force writes while the tag file
  // is still open.
  options.standard_input = list;
  const RunResult result = run_dirarad({"con"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // The whole file is compared, 2000 records of 65 bytes, so a single stray console byte would
  // show.
  EXPECT_EQ(dir.read("VARO.TAG"), records);
}

}  // namespace
}  // namespace dirarad
