// The built program as a Linux user meets it: --help and --version, Linux
// paths, the exit status a script may ask for, and the hints on standard
// error for a list made on Linux. Standard output and the tag file stay
// as the DOS program made them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "testing/open_hint.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::normalised_name_in;
using testing::open_hint;
using testing::rumours_record;
using testing::run_dirarad;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

// The hints are compared with the whole of standard error, so each constant holds its line feed.
// Where a run earns both, this one comes before the UTF-8 hint.
const std::string kLineFeedHint =
    "dirarad: a bare LF is part of a tagline here: dirarad --linux FILE reads Linux line ends, "
    "see dirarad(1)\n";
const std::string kUtf8Hint =
    "dirarad: the input looks like UTF-8; VARO.TAG holds code page 437 bytes: "
    "dirarad --linux FILE converts it, see dirarad(1)\n";
const std::string kHelpHint =
    "dirarad: Linux paths, line ends and character sets: see dirarad --linux --help\n";
const std::string kDashEHint = "dirarad: -e is not a switch here: the rumours switch is /e\n";
const std::string kNotFound = "not found";
// One reason covers every name that DOS cannot take: the rows below expect it for a tab, for
// control bytes and for a path that is too long.
const std::string kNotADosName =
    "not a DOS name: 8.3 parts, no tab and none of + , ; = [ ] | \" < >";
// Follows the reason above only when the name holds a tab. A name with other control bytes gets
// the reason without it.
const std::string kTabNote = "; a tab is not allowed in a DOS name";
// Any value that is not empty asks for the error's number. The 1 is not itself the status: a
// missing file still gives 53.
const std::string kAskForTheStatus = "DIRARAD_EXIT_STATUS=1";

// The report line at the end of standard output, its address aside.
bool ends_with_report(const std::string& output, const std::string& message) {
  // The search lets console text stand before the report, and the empty suffix demands that
  // nothing follows it.
  std::smatch match;
  return std::regex_search(output, match, testing::report_pattern(message)) &&
         match.suffix().length() == 0;
}

// The hint for a Linux option that DOS took as the input file's name.
std::string option_hint(const std::string& word) {
  // The word is given in capitals, as the command text has it: the argument "-h" is named as "-H"
  // in the hint.
  return "dirarad: " + word +
         " was taken as the input file's name: options belong to the Linux mode, see dirarad "
         "--linux --help; dirarad --help shows the usage\n";
}

// --help and --version count only as the one argument alone; anything
// else that selects no Linux mode is a DOS command text, and an option
// taken as the input's name says so instead of why its open failed.
struct ArgumentCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must differ from the other titles in its table.
  const char* title;
  std::vector<std::string> arguments;
  std::string output;                  // standard output, the report aside
  std::optional<std::string> message;  // the report's message, when the run fails
  std::string errors;
};

std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.title; }

class FrontDoorArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(FrontDoorArgumentTest, WritesThisAndChangesNothing) {
  const ArgumentCase& c = GetParam();
  // Each row runs without and with the request for the status. Output, hints and directory must be
  // the same both times; only the exit status of a failing row may differ.
  for (const bool asked : {false, true}) {
    // A new directory for each run, so that a file left by the first could not be blamed on the
    // second.
    TempDir dir;
    RunOptions options = run_in(dir);
    if (asked) options.environment = {kAskForTheStatus};
    const RunResult result = run_dirarad(c.arguments, options);
    if (c.message) {
      EXPECT_TRUE(result.output.starts_with(c.output)) << result.output;
      EXPECT_TRUE(ends_with_report(result.output, *c.message)) << result.output;
      // 53 is the number of "File not found", the one message that the failing rows of this table
      // expect.
      EXPECT_EQ(result.exit_code, asked ? 53 : 0);
    } else {
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(result.exit_code, 0);
    }
    EXPECT_EQ(result.errors, c.errors);
    // A failing run ends at the input's open, before VARO.TAG is made, so even the rows with a
    // report leave no file behind.
    EXPECT_TRUE(dir.entries().empty());
  }
}

// "--help" with a second word is a DOS command text, whose first word becomes the input's name,
// and the run fails with "File not found". In "-o --linux t.txt" the "--linux" is the value of -o,
// so it does not select the Linux mode, and the hint names "-O".
INSTANTIATE_TEST_SUITE_P(
    Table, FrontDoorArgumentTest,
    ::testing::Values(
        ArgumentCase{"help", {"--help"}, testing::usage_screen_text(), std::nullopt, kHelpHint},
        ArgumentCase{"version", {"--version"}, "dirarad " DIRARAD_VERSION "\n", std::nullopt, ""},
        ArgumentCase{
            "help_with_a_word", {"--help", "x"}, "", "File not found", option_hint("--HELP")},
        ArgumentCase{"version_with_a_word",
                     {"--version", "x"},
                     "",
                     "File not found",
                     option_hint("--VERSION")},
        ArgumentCase{"short_help", {"-h"}, "", "File not found", option_hint("-H")},
        ArgumentCase{"verbose_first", {"-v", "t.txt"}, "", "File not found", option_hint("-V")},
        ArgumentCase{
            "output_first", {"-o", "x.tag", "t.txt"}, "", "File not found", option_hint("-O")},
        ArgumentCase{"an_output_value_is_no_option",
                     {"-o", "--linux", "t.txt"},
                     "",
                     "File not found",
                     option_hint("-O")},
        ArgumentCase{"help_in_capitals", {"--HELP"}, "", "File not found", option_hint("--HELP")}),
    [](const auto& test) { return std::string(test.param.title); });

// The version line is all: not even a NO87 line comes before it. It ends
// with LF alone, so that $(dirarad --version) holds no CR.
TEST(FrontDoorTest, TheVersionIsTheOnlyLine) {
  TempDir dir;
  RunOptions options = run_in(dir);
  // The usage screen would have this value printed before it, so an "off" in the output would show
  // that the version went the same way.
  options.environment = {"NO87=off"};
  const RunResult result = run_dirarad({"--version"}, options);
  EXPECT_EQ(result.output, "dirarad " DIRARAD_VERSION "\n");
  EXPECT_EQ(result.exit_code, 0);
}

// A version or help that cannot be written: exit status 1 and why, from
// the front door and from the Linux mode alike.
TEST(FrontDoorTest, AnAskedTextThatCannotBeWrittenFails) {
  const std::vector<std::vector<std::string>> asked = {
      {"--version"}, {"--linux", "--version"}, {"--linux", "--help"}};
  for (const auto& arguments : asked) {
    SCOPED_TRACE(arguments.back());
    TempDir dir;
    RunOptions full = run_in(dir);
    // Each write to /dev/full fails for want of space, which tests a failing write without filling
    // a disk.
    full.standard_output_file = "/dev/full";
    const RunResult on_a_full_device = run_dirarad(arguments, full);
    EXPECT_EQ(on_a_full_device.exit_code, 1);
    EXPECT_EQ(on_a_full_device.errors, "dirarad: write error: No space left on device\n");
    RunOptions closed = run_in(dir);
    // With the descriptor closed the write fails for another reason, and the message has to carry
    // that reason and not a fixed text.
    closed.close_standard_output = true;
    const RunResult to_a_closed_output = run_dirarad(arguments, closed);
    EXPECT_EQ(to_a_closed_output.exit_code, 1);
    EXPECT_EQ(to_a_closed_output.errors, "dirarad: write error: Bad file descriptor\n");
    EXPECT_TRUE(dir.entries().empty());
  }
}

// A long option of the Linux mode anywhere selects it; after "--", or as
// the value of -o, it is a word of a DOS command text.
struct SelectionCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string output;  // standard output
  std::string errors;
  // What VARO.TAG holds at the end. The test puts an old record there first, so this is either the
  // new records or the old one left alone.
  std::string tag;
  // Only the row with the missing list sets it: the Linux mode reports a failure through its exit
  // status without being asked by the environment.
  int exit_code = 0;
};

std::ostream& operator<<(std::ostream& out, const SelectionCase& c) { return out << c.title; }

class LinuxModeSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(LinuxModeSelectionTest, TakesTheWholeCommandLine) {
  const SelectionCase& c = GetParam();
  TempDir dir;
  dir.write("t.txt", "Hello\r\nWorld\r\n");
  // The old record makes both outcomes visible: a successful run replaces it, and one that cannot
  // open its list has to leave it.
  dir.write("VARO.TAG", tag_record("old"));
  const RunResult result = run_dirarad(c.arguments, run_in(dir));
  // This tells which mode ran. The DOS mode echoes each tagline here, while the Linux mode leaves
  // standard output empty.
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag);
}

// The same records are expected from both modes, since the list is plain ASCII with CR LF line
// ends.
const std::string kHelloWorld = tag_record("Hello") + tag_record("World");

// "-v t.txt" alone is a DOS command text, but the later "--quiet" selects the Linux mode for the
// whole line, so "-v" counts as an option and the summary is printed. In "t.txt -- --linux" the
// long option comes after the end of the options, so the DOS mode runs and echoes the taglines.
INSTANTIATE_TEST_SUITE_P(
    Table, LinuxModeSelectionTest,
    ::testing::Values(
        SelectionCase{"linux_after_the_name", {"t.txt", "--linux"}, "", "", kHelloWorld},
        SelectionCase{"verbose_after_the_name",
                      {"t.txt", "--verbose"},
                      "",
                      "dirarad: 2 taglines written, 0 dropped, to VARO.TAG\n",
                      kHelloWorld},
        SelectionCase{"quiet_after_a_short_option",
                      {"-v", "t.txt", "--quiet"},
                      "",
                      "dirarad: 2 taglines written, 0 dropped, to VARO.TAG\n",
                      kHelloWorld},
        SelectionCase{"output_after_the_name", {"t.txt", "--output=VARO.TAG"}, "", "", kHelloWorld},
        SelectionCase{"after_the_end_of_the_options",
                      {"t.txt", "--", "--linux"},
                      "Hello\r\nWorld\r\n",
                      "",
                      kHelloWorld},
        SelectionCase{"a_missing_list_keeps_the_tag_file",
                      {"nosuch.txt", "--linux"},
                      "",
                      "dirarad: nosuch.txt: No such file or directory\n",
                      tag_record("old"),
                      1}),
    [](const auto& test) { return std::string(test.param.title); });

// Each run-time error a run can meet: standard output and the tag file the
// same whatever the environment says; the exit status is the error's
// number only when DIRARAD_EXIT_STATUS holds a value.
struct ErrorCase {
  const char* title;
  std::function<void(const TempDir&)> set_up;
  std::vector<std::string> arguments;
  // The error's number, which is also the exit status when the environment asks for it.
  int number;
  std::string message;
  // Standard error: the hint for the input's open when the report is its.
  std::function<std::string(const TempDir&)> errors;
  // Only the full disk row sets this. Its 100 bytes end inside the second record of 65.
  std::optional<long> file_size_limit = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.title; }

const std::string kOldTag = tag_record("old");

void old_tag(const TempDir& dir) { dir.write("VARO.TAG", kOldTag); }

class ExitStatusTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExitStatusTest, IsTheErrorNumberOnlyWhenAskedFor) {
  const ErrorCase& c = GetParam();
  struct Environment {
    std::vector<std::string> entries;
    int exit_code;
  };
  // No variable, a variable with a value, and an empty variable. The last must act like the first,
  // so a mere check that the variable exists would fail here.
  const std::vector<Environment> environments = {
      {{}, 0}, {{kAskForTheStatus}, c.number}, {{"DIRARAD_EXIT_STATUS="}, 0}};
  // This one alone tells whether a first run has been stored. An empty first_tag cannot, because
  // it also stands for a run that made no tag file.
  std::optional<std::string> first_output;
  std::optional<std::string> first_tag;
  for (const Environment& environment : environments) {
    // Each environment starts from the same files; otherwise a tag file left by one run could
    // change what the next one finds.
    TempDir dir;
    c.set_up(dir);
    RunOptions options = run_in(dir);
    options.environment = environment.entries;
    options.file_size_limit = c.file_size_limit;
    const RunResult result = run_dirarad(c.arguments, options);
    EXPECT_EQ(result.exit_code, environment.exit_code);
    EXPECT_TRUE(ends_with_report(result.output, c.message)) << result.output;
    // A row with no function expects an empty standard error. The others compute their hint from
    // the directory, because the full DOS name in it changes with each run.
    EXPECT_EQ(result.errors, c.errors ? c.errors(dir) : "");
    // Keeps a missing tag file apart from an empty one, so that a run which creates it under one
    // environment only would be caught.
    const std::optional<std::string> tag =
        dir.exists("VARO.TAG") ? std::optional(dir.read("VARO.TAG")) : std::nullopt;
    if (!first_output) {
      first_output = result.output;
      first_tag = tag;
    }
    // In the first round these compare a value with itself. The later rounds are the real test
    // that the environment changes neither the output nor the tag file.
    EXPECT_EQ(result.output, *first_output);
    EXPECT_EQ(tag, first_tag);
  }
}

// Hints go only with errors from the input's open. "kybd:" opens and fails later, and the overlong
// line and the full disk also come after the open, so these rows expect an empty standard error.
// "varo.tag" as its own input earns no hint either.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatusTest,
    ::testing::Values(
        ErrorCase{"illegal_function_call", old_tag, {"kybd:"}, 5, "Illegal function call", {}},
        ErrorCase{
            "out_of_string_space",
            [](const TempDir& dir) { dir.write("list.txt", "ok\r\n" + std::string(40000, 'x')); },
            {"list.txt"},
            14,
            "Out of string space",
            {}},
        ErrorCase{"file_not_found",
                  old_tag,
                  {"nosuch.txt"},
                  53,
                  "File not found",
                  [](const TempDir& dir) {
                    // The hint shows the name as DOS had it, in capitals and with the directory
                    // before it, not as it was typed.
                    return open_hint(normalised_name_in(dir.path(), "NOSUCH.TXT"), kNotFound);
                  }},
        ErrorCase{
            "bad_file_mode",
            old_tag,
            {"scrn:"},
            54,
            "Bad file mode",
            [](const TempDir&) { return open_hint("SCRN:", "a device that cannot be read"); }},
        ErrorCase{"file_already_open", old_tag, {"varo.tag"}, 55, "File already open", {}},
        ErrorCase{"disk_full",
                  [](const TempDir& dir) { dir.write("list.txt", "One\rTwo\rThree\r"); },
                  {"list.txt"},
                  61,
                  "Disk full",
                  {},
                  100},
        ErrorCase{"bad_file_name",
                  old_tag,
                  {"a\tb"},
                  64,
                  "Bad file name",
                  [](const TempDir&) { return open_hint("A\\x09B", kNotADosName, kTabNote); }},
        ErrorCase{"device_unavailable",
                  old_tag,
                  {"com1:"},
                  68,
                  "Device unavailable",
                  [](const TempDir&) {
                    // One reason serves for devices and for drives, since both end in "Device
                    // unavailable"; a row further down meets it with the drive "q:".
                    return open_hint("COM1:",
                                     "a device that cannot be read, or a drive other than C:");
                  }},
        ErrorCase{"path_file_access_error",
                  [](const TempDir& dir) { fs::create_directory(dir / "sub"); },
                  {"sub"},
                  75,
                  "Path/File access error",
                  [](const TempDir& dir) {
                    // The reason lists each cause that the report can have; this row brings about
                    // the first, a directory in place of the file.
                    return open_hint(normalised_name_in(dir.path(), "SUB"),
                                     "a directory, a file that may not be read, or a missing "
                                     "rumours file that could not be created");
                  }},
        ErrorCase{"path_not_found",
                  old_tag,
                  {"nodir/list.txt"},
                  76,
                  "Path not found",
                  [](const TempDir& dir) {
                    // The "/" that was typed has become "\" in the name, and the missing part is
                    // the directory, so the reason differs from that of a missing file.
                    return open_hint(normalised_name_in(dir.path(), "NODIR\\LIST.TXT"),
                                     "a directory on the way not found");
                  }}),
    [](const auto& test) { return std::string(test.param.title); });

// A run that the program ends normally exits 0 even when asked for the
// status.
TEST(ExitStatusTest, IsZeroAfterAConversionAndTheUsageScreen) {
  TempDir dir;
  dir.write("list.txt", "Hello\r\n");
  RunOptions options = run_in(dir);
  options.environment = {kAskForTheStatus};
  // The variable is set in all three runs, so a status other than 0 would mean that it leaks into
  // runs without an error.
  EXPECT_EQ(run_dirarad({"list.txt"}, options).exit_code, 0);
  EXPECT_EQ(run_dirarad({}, options).exit_code, 0);
  EXPECT_EQ(run_dirarad({"--help"}, options).exit_code, 0);
}

// The hints: what standard error holds after a run, beside the tag file it
// leaves, which is the DOS program's whatever the hints say.
struct HintCase {
  const char* title;
  std::string input;  // LIST.TXT, or standard input for con
  std::vector<std::string> arguments;
  std::string errors;
  // The exact tag file, which shows that a hint does not change the conversion: UTF-8 bytes and
  // bare LFs are stored as they came.
  std::string tag;
};

std::ostream& operator<<(std::ostream& out, const HintCase& c) { return out << c.title; }

class HintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(HintTest, AreOnStandardErrorOnly) {
  const HintCase& c = GetParam();
  TempDir dir;
  RunOptions options = run_in(dir);
  // The first argument is always the input's name, so a row must have one. "con" takes the text
  // from standard input; any other name is created as a file holding it.
  if (c.arguments.front() == "con") {
    options.standard_input = c.input;
  } else {
    dir.write(c.arguments.front(), c.input);
  }
  const RunResult result = run_dirarad(c.arguments, options);
  // The whole of standard error is compared, so a row with an empty text also proves that no hint
  // is given.
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag);
  EXPECT_EQ(result.exit_code, 0);
}

// The two bytes of one "é" on either side of the end of the first block
// of 512 bytes; the first line is too long for a record.
std::string utf8_across_blocks() {
  // 509 letters and CR LF fill 511 bytes, so C3 is the last byte of the first block and A9 the
  // first of the second. A check that looked at each block alone would take both for broken
  // sequences.
  return std::string(509, 'a') + "\r\n" + "\xC3\xA9t\xC3\xA9\r\n";
}

// One bare LF is enough for the line feed hint, even after good CR LF lines, but an LF that ends a
// CR LF does not count, even when 511 letters and the CR fill the first block and the LF opens the
// next. The UTF-8 hint needs the whole text to be valid: one 0x82, or a C3 cut off by a line end,
// withholds it. Bytes after Ctrl-Z count for neither, and rumours mode gives neither.
INSTANTIATE_TEST_SUITE_P(
    Table, HintTest,
    ::testing::Values(
        HintCase{
            "lf_only", "Hello\nWorld\n", {"list.txt"}, kLineFeedHint, tag_record("Hello\nWorld\n")},
        HintCase{"lf_and_one_cr_anywhere",
                 "a\nb\rc\nd\n",
                 {"list.txt"},
                 kLineFeedHint,
                 tag_record("a\nb") + tag_record("c\nd\n")},
        HintCase{
            "lf_then_cr_as_text", "a\n\rb\n", {"list.txt"}, kLineFeedHint, tag_record("a\n\rb\n")},
        HintCase{"cr_lf_with_a_line_added",
                 "Hello\r\nWorld\r\nAdded\n",
                 {"list.txt"},
                 kLineFeedHint,
                 tag_record("Hello") + tag_record("World") + tag_record("Added\n")},
        HintCase{"lf_after_a_block_of_cr_lf",
                 std::string(510, 'a') + "\r\n" + "b\n",
                 {"list.txt"},
                 kLineFeedHint,
                 tag_record("b\n")},
        HintCase{"cr_lf_across_blocks",
                 std::string(511, 'a') + "\r\n" + "b\r\n",
                 {"list.txt"},
                 "",
                 tag_record("b")},
        HintCase{"cr_cr_lf", "a\r\r\n", {"list.txt"}, "", tag_record("a") + tag_record("")},
        HintCase{"cr_lf",
                 "Hello\r\nWorld\r\n",
                 {"list.txt"},
                 "",
                 tag_record("Hello") + tag_record("World")},
        HintCase{"cr_only", "a\rb\r", {"list.txt"}, "", tag_record("a") + tag_record("b")},
        HintCase{"no_line_end", "abc", {"list.txt"}, "", tag_record("abc")},
        HintCase{"lf_after_ctrl_z_never_read", "abc\x1a\n", {"list.txt"}, "", tag_record("abc")},
        HintCase{"lf_only_ended_by_ctrl_z",
                 "Hello\nWorld\n\x1a",
                 {"list.txt"},
                 kLineFeedHint,
                 tag_record("Hello\nWorld\n")},
        HintCase{"lf_only_through_con",
                 "Hello\nWorld\n",
                 {"con"},
                 kLineFeedHint,
                 tag_record("Hello\nWorld\n")},
        HintCase{"rumours_mode_never",
                 rumours_record("a\nb") + rumours_record("Caf\xC3\xA9"),
                 {"r.bbs", "/e"},
                 "",
                 tag_record("a\nb") + tag_record("Caf\xC3\xA9") + tag_record("")},
        HintCase{"rumours_through_con_never",
                 rumours_record("a\nb"),
                 {"con", "/e"},
                 "",
                 tag_record("a\nb") + tag_record("")},
        HintCase{"utf8_accents",
                 "Caf\xC3\xA9\r\nNa\xC3\xAFve\r\n",
                 {"list.txt"},
                 kUtf8Hint,
                 tag_record("Caf\xC3\xA9") + tag_record("Na\xC3\xAFve")},
        HintCase{"utf8_box_drawing_and_emoji",
                 "\xE2\x94\x80\r\n\xF0\x9F\x98\x80\r\n",
                 {"list.txt"},
                 kUtf8Hint,
                 tag_record("\xE2\x94\x80") + tag_record("\xF0\x9F\x98\x80")},
        HintCase{"utf8_across_blocks",
                 utf8_across_blocks(),
                 {"list.txt"},
                 kUtf8Hint,
                 tag_record("\xC3\xA9t\xC3\xA9")},
        HintCase{
            "utf8_through_con", "Caf\xC3\xA9\r\n", {"con"}, kUtf8Hint, tag_record("Caf\xC3\xA9")},
        HintCase{"plain_ascii", "Hello\r\n", {"list.txt"}, "", tag_record("Hello")},
        HintCase{"code_page_437",
                 "Caf\x82\r\n\xC9\xCD\xBB\r\n",
                 {"list.txt"},
                 "",
                 tag_record("Caf\x82") + tag_record("\xC9\xCD\xBB")},
        HintCase{"utf8_then_code_page_437",
                 "Caf\xC3\xA9\r\nCaf\x82\r\n",
                 {"list.txt"},
                 "",
                 tag_record("Caf\xC3\xA9") + tag_record("Caf\x82")},
        HintCase{"sequence_cut_at_the_end", "Caf\xC3", {"list.txt"}, "", tag_record("Caf\xC3")},
        HintCase{"sequence_cut_by_a_line_end",
                 "Caf\xC3\r\n\xA9\r\n",
                 {"list.txt"},
                 "",
                 tag_record("Caf\xC3") + tag_record("\xA9")},
        HintCase{
            "sequence_cut_by_ctrl_z", "Caf\xC3\x1a\xA9", {"list.txt"}, "", tag_record("Caf\xC3")},
        HintCase{"code_page_437_after_ctrl_z_never_read",
                 "Caf\xC3\xA9\r\n\x1a\x82",
                 {"list.txt"},
                 kUtf8Hint,
                 tag_record("Caf\xC3\xA9")},
        HintCase{"both",
                 "Caf\xC3\xA9\nNa\xC3\xAFve\n",
                 {"list.txt"},
                 kLineFeedHint + kUtf8Hint,
                 tag_record("Caf\xC3\xA9\nNa\xC3\xAFve\n")}),
    [](const auto& test) { return std::string(test.param.title); });

// A list with LF line ends that ends in "Out of string space": the report,
// then the hint that tells why.
TEST(HintTest, FollowsAReport) {
  TempDir dir;
  // There is no CR in this list, so "Hello", the LFs and the 40000 x's are one line that passes
  // the string limit.
  dir.write("list.txt", "Hello\n" + std::string(40000, 'x') + "\n");
  for (const bool asked : {false, true}) {
    RunOptions options = run_in(dir);
    if (asked) options.environment = {kAskForTheStatus};
    const RunResult result = run_dirarad({"list.txt"}, options);
    EXPECT_TRUE(ends_with_report(result.output, "Out of string space")) << result.output;
    EXPECT_EQ(result.errors, kLineFeedHint);
    // 14 is the number of "Out of string space"; the hint on standard error has to be the same
    // whether or not the status is asked for.
    EXPECT_EQ(result.exit_code, asked ? 14 : 0);
    // The tag file exists but is empty: it was opened before the first line was read, and that
    // line never became a record.
    EXPECT_EQ(dir.read("VARO.TAG"), "");
  }
}

// With standard error closed the hints are lost, and nothing else changes.
TEST(HintTest, LostWithStandardErrorClosed) {
  TempDir dir;
  dir.write("list.txt", "Hello\nWorld\n");
  // The bare LF would earn a hint and the long line ends the run with a report, so this file tests
  // both with nowhere to write the hint.
  dir.write("long.txt", "Caf\xC3\xA9\n" + std::string(40000, 'x'));
  RunOptions options = run_in(dir);
  options.close_standard_error = true;
  const RunResult converted = run_dirarad({"list.txt"}, options);
  EXPECT_EQ(converted.exit_code, 0);
  // The expected output comes from the same command with standard error open, so the two runs can
  // differ only through the closed descriptor.
  EXPECT_EQ(converted.output, run_dirarad({"list.txt"}, run_in(dir)).output);
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("Hello\nWorld\n"));

  // Standard error stays closed in these options; only the request for the status is added, and it
  // must still give the error's number.
  options.environment = {kAskForTheStatus};
  const RunResult reported = run_dirarad({"long.txt"}, options);
  EXPECT_EQ(reported.exit_code, 14);
  EXPECT_TRUE(ends_with_report(reported.output, "Out of string space")) << reported.output;
}

// The hints that the command line and the input's open earn, after any
// run: a switch taken as the name, -e for /e, and the input's open that
// ended the run, with its name as DOS had it and what the report means.
struct CommandLineCase {
  const char* title;
  std::vector<std::string> arguments;  // "{long}" stands for a name longer than DOS takes
  std::function<std::string(const TempDir&)> errors;
  // The mark "-" is needed because "" already means something else: a tag file that was made and
  // stayed empty, as "kybd:" leaves it.
  std::string tag;  // "-" when no VARO.TAG is made
  // Only one row fills this, to choose a UTF-8 locale and so have a name beyond ASCII shown
  // unescaped.
  std::vector<std::string> environment = {};
  bool deep_working_directory = false;  // run in a directory whose path is too long for DOS
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) { return out << c.title; }

class CommandLineHintTest : public ::testing::TestWithParam<CommandLineCase> {};

// Parts of nine letters, each ABCDEFGH.I to DOS: eleven of them and a
// name pass 129 bytes.
std::string deep_path(int parts) {
  std::string path;
  // The first part gets no slash before it, so the path is relative, and a caller that wants it
  // from the root adds the slash. To DOS, eleven parts of ten characters with their separators
  // make 121, and "\TAGS.TXT" adds nine, which gives 130 before any drive letter.
  for (int i = 0; i < parts; ++i) path += (i == 0 ? "" : "/") + std::string("abcdefghi");
  return path;
}

// A Linux path as the command text has it.
std::string dos_form(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
    // Only ASCII letters are raised; other bytes stay as they are. The path is the function's own
    // copy, so changing it in place does not touch the caller's string.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

TEST_P(CommandLineHintTest, AreOnStandardErrorInOrder) {
  const CommandLineCase& c = GetParam();
  TempDir dir;
  // These files are there for every row, whichever it reads, so a row that fails to find its input
  // does so because of the name DOS made of it.
  dir.write("tags.txt", "Hello\r\n");
  dir.write("lf.txt", "Hello\n");
  dir.write("r.bbs", rumours_record("Rumour"));
  dir.write("My Tags.txt", "Hello\r\n");
  fs::path run_dir = dir.path();
  if (c.deep_working_directory) {
    // Twelve nested parts lie below the temporary directory, so even the short name "tags.txt"
    // becomes too long once the working directory is put before it.
    run_dir = dir / deep_path(12);
    fs::create_directories(run_dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program is started.
    std::ofstream(run_dir / "tags.txt") << "Hello\r\n";
  }
  RunOptions options = run_in(dir);
  // Replaces the directory that run_in has set; for most rows it is the same one.
  options.directory = run_dir;
  options.environment = c.environment;
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    // No such directory is created. The name is refused for its length before it is looked up, so
    // the expected reason is that it is not a DOS name and not that a directory is missing.
    if (argument == "{long}") argument = "/" + deep_path(11) + "/tags.txt";
  }
  const RunResult result = run_dirarad(arguments, options);
  // Unlike in the table of run-time errors, each row here must supply a function, because calling
  // an empty std::function throws. A row without hints uses are("").
  EXPECT_EQ(result.errors, c.errors(dir));
  EXPECT_EQ(result.exit_code, 0);
  if (c.tag == "-") {
    // The file is looked for where the program ran, which is the deep directory in one row.
    EXPECT_FALSE(fs::exists(run_dir / "VARO.TAG"));
  } else {
    // Reading from the temporary directory itself is enough, because the row with the deep
    // directory expects no tag file.
    EXPECT_EQ(dir.read("VARO.TAG"), c.tag);
  }
}

std::function<std::string(const TempDir&)> are(std::string errors) {
  // The text is captured by copy because the function returned outlives this call; a reference to
  // the parameter would dangle by the time a test uses it.
  return [errors](const TempDir&) { return errors; };
}

// The hint for a missing input of this name in the test's directory.
std::function<std::string(const TempDir&)> missing(std::string before, std::string name,
                                                   std::string added = "") {
  // The values are captured by copy for the same reason. The directory comes in only when the test
  // runs, since it does not exist yet when the table is built.
  return [before, name, added](const TempDir& dir) {
    return before + open_hint(normalised_name_in(dir.path(), name), kNotFound, added);
  };
}

// Tells why "My Tags.txt" was looked up as "MY": the rest after the space is no longer part of the
// name.
const std::string kSpaceNote = "; a space inside an argument ends a DOS name";
// Needed where the typed name is fine by itself: "TAGS.TXT" fits, but not with the path of the
// working directory before it.
const std::string kLongDirectoryNote = "; the working directory's path is too long for a DOS name";

std::string switch_hint(const std::string& word) {
  // The word is given in capitals, as the command text has it: "/q7" is named as "/Q7".
  return "dirarad: " + word + " was taken as the input file's name: put switches after the name\n";
}

// Where several hints apply, they come in a fixed order: the switch taken as the name, then -e,
// then the failed open. "/q7 -e" with "x y" earns all three. An option such as "-q" in first place
// gets the option hint in place of the open's, and -e is not mentioned when /e is given as well.
// "kybd:" opens without trouble and fails later, so it earns no hint but leaves an empty tag file.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineHintTest,
    ::testing::Values(
        CommandLineCase{"none", {"tags.txt"}, are(""), tag_record("Hello")},
        CommandLineCase{"switch_first",
                        {"/q7", "tags.txt"},
                        are(switch_hint("/Q7") + open_hint("C:/Q7", kNotFound)),
                        "-"},
        CommandLineCase{"switch_after_the_name", {"tags.txt", "/q7"}, are(""), tag_record("Hello")},
        CommandLineCase{"path_first_is_no_switch",
                        {"./q7/x", "tags.txt"},
                        [](const TempDir& dir) {
                          // The leading "./" is gone from the name and the other slash has become
                          // "\". Since the word begins with a dot and not a slash, there is no
                          // switch hint.
                          return open_hint(normalised_name_in(dir.path(), "Q7\\X"),
                                           "a directory on the way not found");
                        },
                        "-"},
        CommandLineCase{"dash_e", {"tags.txt", "-e"}, are(kDashEHint), tag_record("Hello")},
        CommandLineCase{"dash_capital_e", {"tags.txt", "-E"}, are(kDashEHint), tag_record("Hello")},
        CommandLineCase{"dash_e_with_slash_e",
                        {"r.bbs", "-e", "/e"},
                        are(""),
                        tag_record("Rumour") + tag_record("")},
        CommandLineCase{
            "dash_e_inside_a_word", {"tags.txt", "x-e", "-ex"}, are(""), tag_record("Hello")},
        CommandLineCase{"dash_e_first", {"-e", "tags.txt"}, missing(kDashEHint, "-E"), "-"},
        CommandLineCase{"linux_option_first", {"-q", "tags.txt"}, are(option_hint("-Q")), "-"},
        CommandLineCase{"missing_rumours_file",
                        {"rumors.bbs", "/e"},
                        [](const TempDir& dir) {
                          // This run succeeds: rumours mode creates the missing input and converts
                          // it to one empty record, so the hint is the only sign of a mistyped
                          // name.
                          return "dirarad: " + normalised_name_in(dir.path(), "RUMORS.BBS") +
                                 " did not exist and was created empty: check the name\n";
                        },
                        tag_record("")},
        CommandLineCase{"lf_then_dash_e",
                        {"lf.txt", "-e"},
                        are(kLineFeedHint + kDashEHint),
                        tag_record("Hello\n")},
        CommandLineCase{
            "all_three_in_order",
            {"/q7", "-e", "x y"},
            are(switch_hint("/Q7") + kDashEHint + open_hint("C:/Q7", kNotFound, kSpaceNote)),
            "-"},
        CommandLineCase{"missing", {"nosuch.txt"}, missing("", "NOSUCH.TXT"), "-"},
        CommandLineCase{"space_in_a_name", {"My Tags.txt"}, missing("", "MY", kSpaceNote), "-"},
        CommandLineCase{"control_bytes_escaped",
                        {"a\x1b]2;x\x07"},
                        are(open_hint("A\\x1B]2;X\\x07", kNotADosName)),
                        "-"},
        CommandLineCase{"tab_escaped",
                        {"a\tb.txt"},
                        are(open_hint("A\\x09B.TXT", kNotADosName, kTabNote)),
                        "-"},
        CommandLineCase{"name_beyond_ascii",
                        {"caf\xC3\xA9.txt"},
                        [](const TempDir& dir) {
                          std::string name = normalised_name_in(dir.path(), "CAF\xC3\xA9.TXT");
                          // Without a UTF-8 locale each byte beyond ASCII is shown as an escape,
                          // so the two bytes of the letter become eight characters. The next row
                          // runs the same name under C.UTF-8 and expects the letter itself.
                          name.replace(name.find("\xC3\xA9"), 2, "\\xC3\\xA9");
                          return open_hint(name, kNotFound);
                        },
                        "-"},
        CommandLineCase{"name_beyond_ascii_in_utf8",
                        {"caf\xC3\xA9.txt"},
                        missing("", "CAF\xC3\xA9.TXT"),
                        "-",
                        {"LC_ALL=C.UTF-8"}},
        CommandLineCase{
            "device_at_its_open",
            {"com2:"},
            are(open_hint("COM2:", "a device that cannot be read, or a drive other than C:")),
            "-"},
        CommandLineCase{"device_at_the_first_end_of_file_test", {"kybd:"}, are(""), ""},
        CommandLineCase{
            "other_drive",
            {"q:tags.txt"},
            are(open_hint("Q:TAGS.TXT", "a device that cannot be read, or a drive other than C:")),
            "-"},
        CommandLineCase{"name_too_long_from_the_root",
                        {"{long}"},
                        are(open_hint(dos_form("/" + deep_path(11) + "/tags.txt"), kNotADosName)),
                        "-"},
        CommandLineCase{"working_directory_too_long",
                        {"tags.txt"},
                        are(open_hint("TAGS.TXT", kNotADosName, kLongDirectoryNote)),
                        "-",
                        {},
                        true}),
    [](const auto& test) { return std::string(test.param.title); });

// Linux paths: a "/" reaches DOS as "\", so a directory whose name begins
// with E selects nothing; a switch after a space still does.
struct PathCase {
  const char* title;
  std::vector<std::string> arguments;  // "{dir}" stands for the working directory
  std::string output;
  // The tag file in the working directory, wherever the input lies.
  std::string tag;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.title; }

class LinuxPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LinuxPathTest, NamesTheFile) {
  const PathCase& c = GetParam();
  TempDir dir;
  // The name begins with E on purpose: if its slash reached DOS unchanged, "/Extra" could be read
  // as the switch /e and the list would be taken for rumours records.
  fs::create_directory(dir / "Extra");
  dir.write("Extra/tags.txt", "Hello\r\nWorld\r\n");
  dir.write("Extra/r.bbs", rumours_record("|03Rumour"));
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    // The temporary path is known only now, so the absolute name is put together here; 5 is the
    // length of "{dir}".
    if (const auto at = argument.find("{dir}"); at != std::string::npos) {
      argument.replace(at, 5, dir.path().string());
    }
  }
  const RunResult result = run_dirarad(arguments, run_in(dir));
  EXPECT_EQ(result.output, c.output);
  // Read from the working directory: the tag file is made there and not beside the input in Extra.
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag);
  // A path with slashes must not earn the hint for a switch taken as the name.
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_code, 0);
  // Rumours mode creates an input that it cannot find, so a wrongly formed name could leave an
  // extra file here. The listing shows that the existing one was found.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Extra", "VARO.TAG"}));
}

// In the last row the slash inside "Extra/r.bbs" belongs to the path, while "/e" as an argument of
// its own still selects rumours mode. That is why its output ends with the empty record read past
// the end.
INSTANTIATE_TEST_SUITE_P(Table, LinuxPathTest,
                         ::testing::Values(PathCase{"absolute",
                                                    {"{dir}/Extra/tags.txt"},
                                                    "Hello\r\nWorld\r\n",
                                                    tag_record("Hello") + tag_record("World")},
                                           PathCase{"relative",
                                                    {"./Extra/tags.txt"},
                                                    "Hello\r\nWorld\r\n",
                                                    tag_record("Hello") + tag_record("World")},
                                           PathCase{"rumours_by_a_path",
                                                    {"Extra/r.bbs", "/e"},
                                                    "Rumour\r\n\r\n",
                                                    tag_record("Rumour") + tag_record("")}),
                         [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
