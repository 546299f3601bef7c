// The built program reaching files of long Linux names, as a user types
// them: exact standard output, tag file and the directory left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::rumours_record;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

// A temporary directory that stands for a home directory: home/Documents/
// tags.txt is what a user types as ~/Documents/tags.txt.
struct Home {
  // Parent directories are made first because a case may name one that does not exist yet, such as
  // Documents in "Documents/tags.txt". Where the directory is already there, as for the second
  // file in work, the call changes nothing.
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories((dir / name).parent_path());
    dir.write(name, bytes);
  }
  // A missing file gives nullopt and an empty file gives an empty string, so a comparison can tell
  // a tag file that was never made from one made with nothing in it.
  std::optional<std::string> read(const std::string& name) const {
    if (!dir.exists(name)) return std::nullopt;
    return dir.read(name);
  }
  // Lists one level only: a subdirectory would appear by its name, without its contents.
  std::vector<std::string> entries(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / directory)) {
      names.push_back(entry.path().filename().string());
    }
    // The iteration order of a directory is unspecified, so the names are sorted to compare
    // reliably. The sort is by byte, which puts capitals before small letters: "VARO.TAG", "Varo
    // Tag", "tags.txt", "varo.tags".
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

// The table fills this by position, so a field added or moved in the middle shifts the values of
// every row.
struct LongNameCase {
  const char* title;
  // Files under the home directory.
  std::vector<std::pair<std::string, std::string>> files;
  // The arguments; "~" at the start of one stands for the home directory.
  std::vector<std::string> arguments;
  // Standard output byte for byte when there is no message; otherwise the text that comes before
  // the report.
  std::string console;
  std::optional<std::string> message;  // the report's message, when the run fails
  std::optional<std::string> tag;      // VARO.TAG at the end; none: no such file
  // Must be written in the sorted order that Home::entries returns, since the vectors are compared
  // element by element.
  std::vector<std::string> entries;    // of the working directory at the end
  // Stands last so that rows which run in "work" can leave it out; two rows set it to "Documents".
  std::string working_directory = "work";
};

// GoogleTest finds this by argument-dependent lookup and shows the title when it prints a
// parameter.
std::ostream& operator<<(std::ostream& out, const LongNameCase& c) { return out << c.title; }

// The report stands on a line of its own after the console text.
void expect_output(const std::string& output, const std::string& console,
                   const std::optional<std::string>& message) {
  // Without a report the whole output must match, so even one extra byte fails.
  if (!message) {
    EXPECT_EQ(output, console);
    return;
  }
  // A failed EXPECT does not end the function, so the next check also runs on output shorter than
  // the console text. There substr would throw for a start past the end; the min prevents it: with
  // 3 bytes of output and 7 of console text it starts at 3 and yields an empty string. regex_match
  // must then match all of the rest, not just a part.
  EXPECT_TRUE(output.starts_with(console)) << output;
  EXPECT_TRUE(std::regex_match(output.substr(std::min(console.size(), output.size())),
                               testing::report_pattern(*message)))
      << output;
}

class LongNamesEndToEndTest : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongNamesEndToEndTest, ReachesTheFileTheUserMeant) {
  const LongNameCase& c = GetParam();
  Home home;
  // Needed even before the files are written: some rows put files only elsewhere, such as in
  // Documents, and the run still starts in this directory.
  fs::create_directories(home.dir / c.working_directory);
  for (const auto& [name, bytes] : c.files) home.write(name, bytes);
  std::vector<std::string> arguments = c.arguments;
  // Only a leading "~" is replaced, so the one inside an alias such as "longta~1.txt" reaches the
  // program as typed.
  for (std::string& argument : arguments) {
    if (argument.starts_with("~")) argument.replace(0, 1, home.dir.path().string());
  }
  RunOptions options;
  options.directory = home.dir / c.working_directory;

  const RunResult result = run_dirarad(arguments, options);

  // Holds for the rows that expect a report too: "File not found" and "Bad file name" also end
  // with exit code 0.
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  expect_output(result.output, c.console, c.message);
  // Two empty optionals compare equal, so a row with nullopt passes only if no VARO.TAG exists.
  EXPECT_EQ(home.read(c.working_directory + "/VARO.TAG"), c.tag);
  EXPECT_EQ(home.entries(c.working_directory), c.entries);
  // The inputs must survive unchanged. This catches a run that writes its tags into a neighbour
  // such as "varo.tags" instead of VARO.TAG.
  for (const auto& [name, bytes] : c.files) EXPECT_EQ(home.read(name), bytes) << name;
}

// The blanks around World are there to be trimmed: the expected console text and tag record hold
// the bare word.
const std::string kList = "Hello\r\n   World  \r\n";
const std::string kListTag = tag_record("Hello") + tag_record("World");

// Where two long names share a stem, the rows expect "longta~1.txt" to reach longtaglines.txt and
// "LONGTA~2.TXT" to reach longtaxes.txt, so an alias works in either case. Spaces drop out of an
// alias: "My Taglines.txt" answers to "mytagl~1.txt". In the last row "~2" belongs to no file, so
// a new LONGRU~2.BBS appears and longrumours.bbs stays as it was. The titles become test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LongNamesEndToEndTest,
    ::testing::Values(
        LongNameCase{"a_directory_of_nine_letters_from_home",
                     {{"Documents/tags.txt", kList}},
                     {"~/Documents/tags.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG"}},
        LongNameCase{"a_long_directory_name_from_home",
                     {{"verylongdirname/t.txt", kList}},
                     {"~/verylongdirname/t.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG"}},
        LongNameCase{"a_long_file_name_by_its_alias",
                     {{"work/longtaglines.txt", kList}, {"work/longtaxes.txt", "Taxes\r\n"}},
                     {"longta~1.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG", "longtaglines.txt", "longtaxes.txt"}},
        LongNameCase{"the_second_of_one_stem",
                     {{"work/longtaglines.txt", kList}, {"work/longtaxes.txt", "Taxes\r\n"}},
                     {"LONGTA~2.TXT"},
                     "Taxes\r\n",
                     std::nullopt,
                     tag_record("Taxes"),
                     {"VARO.TAG", "longtaglines.txt", "longtaxes.txt"}},
        LongNameCase{
            "a_rumours_file_with_a_space_by_its_alias",
            {{"work/My Taglines.txt", rumours_record("|04Rumour|07 one") + rumours_record("two")}},
            {"mytagl~1.txt", "/e"},
            "Rumour one\r\ntwo\r\n\r\n",
            std::nullopt,
            tag_record("Rumour one") + tag_record("two") + tag_record(""),
            {"My Taglines.txt", "VARO.TAG"}},
        LongNameCase{"a_space_still_ends_the_name",
                     {{"work/My Taglines.txt", kList}},
                     {"My Taglines.txt"},
                     "",
                     "File not found",
                     std::nullopt,
                     {"My Taglines.txt"}},
        LongNameCase{"a_long_name_as_dos_refuses_it",
                     {{"work/longtaglines.txt", kList}},
                     {"longtaglines.txt"},
                     "",
                     "Bad file name",
                     std::nullopt,
                     {"longtaglines.txt"}},
        LongNameCase{"in_a_long_directory",
                     {{"Documents/tags.txt", kList}},
                     {"tags.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG", "tags.txt"},
                     "Documents"},
        LongNameCase{"out_of_a_long_directory_and_back",
                     {{"Documents/tags.txt", kList}},
                     {"../Documents/tags.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG", "tags.txt"},
                     "Documents"},
        LongNameCase{"a_directory_by_its_alias",
                     {{"My Lists/tags.txt", kList}},
                     {"~/mylist~1/tags.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG"}},
        LongNameCase{"the_tag_file_beside_names_that_resemble_it",
                     {{"work/tags.txt", kList},
                      {"work/varo.tags", "kept"},
                      {"work/Varo Tag", "kept"},
                      {"work/varotagfile", "kept"}},
                     {"tags.txt"},
                     "Hello\r\nWorld\r\n",
                     std::nullopt,
                     kListTag,
                     {"VARO.TAG", "Varo Tag", "tags.txt", "varo.tags", "varotagfile"}},
        LongNameCase{"a_missing_rumours_file_by_a_free_alias",
                     {{"work/longrumours.bbs", rumours_record("kept")}},
                     {"longru~2.bbs", "/e"},
                     "\r\n",
                     std::nullopt,
                     tag_record(""),
                     {"LONGRU~2.BBS", "VARO.TAG", "longrumours.bbs"}}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
