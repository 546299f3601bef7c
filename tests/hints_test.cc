// The hint lines and what a run hands back for them: the open that its
// report broke off, and the words for what the report means.
#include "app/hints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/driver.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace dirarad {
namespace {

using testing::FakeDisplay;
using testing::FakeDos;

struct WordsCase {
  // An int, so that a failure prints it as a number; a std::uint8_t would be streamed as a
  // character. The call narrows it, so a row must stay within 0 to 255: 256 would be looked up as
  // 0.
  int error;
  const char* words;
};

// Every number the input's open can raise, in the user's words; any other
// keeps the report's own message.
TEST(OpenErrorWordsTest, SayWhatEachNumberMeans) {
  const WordsCase cases[] = {
      {53, "not found"},
      {76, "a directory on the way not found"},
      {64, "not a DOS name: 8.3 parts, no tab and none of + , ; = [ ] | \" < >"},
      {75,
       "a directory, a file that may not be read, or a missing rumours file that could not "
       "be created"},
      {70, "a read-only file system"},
      {54, "a device that cannot be read"},
      {68, "a device that cannot be read, or a drive other than C:"},
      {7, "not enough memory"},
      {57, "a device or disk failure"},
      {71, "a device or disk failure"},
      {67, "Too many files"},
      {200, "Unprintable error"},
  };
  for (const WordsCase& c : cases) {
    EXPECT_EQ(open_error_words(static_cast<std::uint8_t>(c.error)), c.words) << c.error;
  }
}

// The close of each "cannot open" line, after its last note and with the newline in it, so a row
// that appends kEnd adds no newline of its own.
const std::string kEnd = "; dirarad --linux FILE opens any Linux path\n";

// One call of hint_lines and its whole output. The facts are filled by position: the help flag,
// the command tail, the flag for a space inside an argument, two flags about the input's contents,
// the open that failed, and the name of a file created empty. Two of the flags swapped in
// HintFacts would still compile, but change what the rows mean.
struct LinesCase {
  const char* title;
  HintFacts facts;
  // Decides how bytes beyond ASCII are shown: C3 A9 goes out as it is when true, and as the text
  // \xC3\xA9 when false. Control bytes are escaped even when true, a tab as \x09.
  bool utf8_names;
  std::string lines;
};

std::ostream& operator<<(std::ostream& out, const LinesCase& c) { return out << c.title; }

class HintLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(HintLinesTest, ComeInTheirOrder) {
  EXPECT_EQ(hint_lines(GetParam().facts, GetParam().utf8_names), GetParam().lines);
}

// The number is fixed at 53, which is why each "cannot open" line in the table says "not found".
// Each flag adds a note after that, one on tabs and one on the working directory's path;
// every_note_in_order sets both.
BrokenInputOpen broken(std::string name, bool tab = false, bool long_directory = false) {
  return {53, std::move(name), tab, long_directory};
}

// A space ends a word here and a tab does not: "-Q\t/E" is named whole, as -Q\x09/E, and "A\t-E"
// holds no word -E. The remark on -e is dropped once /E is in the tail as well. A Linux option
// taken as the name replaces the "cannot open" line, but a created file's line still follows it.
// The last row fixes the sequence: line ends, UTF-8, the switch, -e, then the open.
INSTANTIATE_TEST_SUITE_P(
    Table, HintLinesTest,
    ::testing::Values(
        LinesCase{"nothing", {}, true, ""},
        LinesCase{"help_alone",
                  {true, "", false, false, false, std::nullopt, ""},
                  true,
                  "dirarad: Linux paths, line ends and character sets: see dirarad --linux "
                  "--help\n"},
        LinesCase{"switch_is_named",
                  {false, "/X1 TAGS.TXT", false, false, false, std::nullopt, ""},
                  true,
                  "dirarad: /X1 was taken as the input file's name: put switches after the "
                  "name\n"},
        LinesCase{"slash_alone_is_no_switch",
                  {false, "/ TAGS.TXT", false, false, false, std::nullopt, ""},
                  true,
                  ""},
        LinesCase{"switch_with_a_tab_is_none",
                  {false, "/X\tA TAGS.TXT", false, false, false, std::nullopt, ""},
                  true,
                  ""},
        LinesCase{"dash_e_as_a_word",
                  {false, "A -E", false, false, false, std::nullopt, ""},
                  true,
                  "dirarad: -e is not a switch here: the rumours switch is /e\n"},
        LinesCase{"dash_e_after_a_tab_is_no_word",
                  {false, "A\t-E", false, false, false, std::nullopt, ""},
                  true,
                  ""},
        LinesCase{"dash_e_beside_rumours_mode",
                  {false, "A -E /E", false, false, false, std::nullopt, ""},
                  true,
                  ""},
        LinesCase{"every_note_in_order",
                  {false, "A\tB", true, false, false, broken("A\tB", true, true), ""},
                  true,
                  "dirarad: cannot open A\\x09B (not found); a space inside an argument ends a "
                  "DOS name; a tab is not allowed in a DOS name; the working directory's path "
                  "is too long for a DOS name" +
                      kEnd},
        LinesCase{"name_beyond_ascii_in_utf8",
                  {false, "X", false, false, false, broken("C:\\CAF\xC3\xA9"), ""},
                  true,
                  "dirarad: cannot open C:\\CAF\xC3\xA9 (not found)" + kEnd},
        LinesCase{"name_beyond_ascii_elsewhere",
                  {false, "X", false, false, false, broken("C:\\CAF\xC3\xA9"), ""},
                  false,
                  "dirarad: cannot open C:\\CAF\\xC3\\xA9 (not found)" + kEnd},
        // A Linux option as the name says why the open failed; -e and "-"
        // alone are names that the open's own hint tells of.
        LinesCase{"linux_option_as_the_name",
                  {false, "-V\x1b TAGS.TXT", false, false, false, broken("C:\\-V\x1b"), ""},
                  true,
                  "dirarad: -V\\x1B was taken as the input file's name: options belong to the "
                  "Linux mode, see dirarad --linux --help; dirarad --help shows the usage\n"},
        LinesCase{"dash_e_as_the_name",
                  {false, "-E R.BBS", false, false, false, broken("C:\\-E"), ""},
                  true,
                  "dirarad: -e is not a switch here: the rumours switch is /e\n"
                  "dirarad: cannot open C:\\-E (not found)" +
                      kEnd},
        LinesCase{"dash_alone_as_the_name",
                  {false, "- X", false, false, false, broken("C:\\-"), ""},
                  true,
                  "dirarad: cannot open C:\\- (not found)" + kEnd},
        LinesCase{"created_rumours_file",
                  {false, "RUMORS.BBS /E", false, false, false, std::nullopt, "C:\\RUMORS.BBS"},
                  true,
                  "dirarad: C:\\RUMORS.BBS did not exist and was created empty: check the "
                  "name\n"},
        LinesCase{"option_then_created",
                  {false, "-Q\t/E", false, false, false, std::nullopt, "C:\\-Q\t\\E"},
                  true,
                  "dirarad: -Q\\x09/E was taken as the input file's name: options belong to the "
                  "Linux mode, see dirarad --linux --help; dirarad --help shows the usage\n"
                  "dirarad: C:\\-Q\\x09\\E did not exist and was created empty: check the "
                  "name\n"},
        LinesCase{"all_in_order",
                  {false, "/Q -E", false, true, true, broken("C:/Q"), ""},
                  true,
                  "dirarad: a bare LF is part of a tagline here: dirarad --linux FILE reads "
                  "Linux line ends, see dirarad(1)\n"
                  "dirarad: the input looks like UTF-8; VARO.TAG holds code page 437 bytes: "
                  "dirarad --linux FILE converts it, see dirarad(1)\n"
                  "dirarad: /Q was taken as the input file's name: put switches after the name\n"
                  "dirarad: -e is not a switch here: the rumours switch is /e\n"
                  "dirarad: cannot open C:/Q (not found)" +
                      kEnd}),
    [](const auto& test) { return std::string(test.param.title); });

// What a run hands back of the open that its report broke off.
struct BrokenOpenCase {
  const char* title;
  std::string tail;
  std::string directory;               // the current directory of C:
  // Empty expects no broken open at all. The tag file's open is handed back as well as the
  // input's: with varo.tag as the input, the row expects channel 2 instead of kInputChannel.
  std::optional<std::int16_t> number;  // the channel whose open broke off, if one did
  std::string normalised;
  bool working_directory_too_long = false;
};

std::ostream& operator<<(std::ostream& out, const BrokenOpenCase& c) { return out << c.title; }

class BrokenOpenTest : public ::testing::TestWithParam<BrokenOpenCase> {};

TEST_P(BrokenOpenTest, IsHandedBack) {
  const BrokenOpenCase& c = GetParam();
  FakeDos dos;
  FakeDisplay display;
  dos.tail = c.tail;
  dos.directories_of_drives['C'] = c.directory;
  if (!c.directory.empty()) dos.add_directory("C:\\" + c.directory);
  const std::string here = "C:\\" + c.directory + (c.directory.empty() ? "" : "\\");
  // Both files are there in each row, so tags.txt can run to a normal end, and varo.tag can be
  // found as the input before the open on channel 2 breaks off.
  dos.add_file(here + "TAGS.TXT", "Hi\r\n");
  dos.add_file(here + "VARO.TAG");
  const RunOutcome outcome = run_program(dos, display, run_driver);
  // An ASSERT, because the checks below read through the optional, which must not be empty by
  // then. Rows that expect no broken open leave at the return.
  ASSERT_EQ(outcome.broken_open.has_value(), c.number.has_value());
  if (!c.number) return;
  EXPECT_EQ(outcome.broken_open->number, *c.number);
  EXPECT_EQ(outcome.broken_open->normalised, c.normalised);
  // Tells the two deep rows apart: tags.txt needs the current directory in front of it and sets
  // the flag, while the name from the root is just as long but does not use that directory, so the
  // flag stays false.
  EXPECT_EQ(outcome.broken_open->working_directory_too_long, c.working_directory_too_long);
}

// A current directory of 125 bytes: C:\, it and its separator are 129,
// the longest a name may be, before the name itself.
std::string deep_directory() {
  // Eight letters, then thirteen times a backslash and eight more: 8 + 13 * 9 = 125. Each part
  // keeps to the eight letters that a DOS name allows, so only the total can be too long: with
  // TAGS.TXT it comes to 129 + 8 = 137.
  std::string path = "DDDDDDDD";
  for (int i = 0; i < 13; ++i) path += "\\DDDDDDDD";
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenOpenTest,
    ::testing::Values(
        BrokenOpenCase{"a_normal_end", "tags.txt", "", std::nullopt, ""},
        BrokenOpenCase{"missing", "nosuch.txt", "", kInputChannel, "C:\\NOSUCH.TXT"},
        BrokenOpenCase{"refused_before_normalised", "a+b", "", kInputChannel, ""},
        BrokenOpenCase{"wildcard_after_normalised", "a*", "", kInputChannel, "C:\\A*"},
        BrokenOpenCase{"device", "com1:", "", kInputChannel, ""},
        BrokenOpenCase{"first_end_of_file_test", "kybd:", "", std::nullopt, ""},
        BrokenOpenCase{"tag_file_open", "varo.tag", "", 2, "C:\\VARO.TAG"},
        BrokenOpenCase{"working_directory_too_long", "tags.txt", deep_directory(), kInputChannel,
                       "", true},
        BrokenOpenCase{"long_name_from_the_root", "\\" + deep_directory() + "\\TAGS.TXT",
                       deep_directory(), kInputChannel, "", false}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
