// The real program converting real files: exact tag file, standard output
// and exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "convert/driver.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::report_pattern;
using testing::rumours_record;
using testing::run_dirarad;
using testing::run_in;
using testing::RunOptions;
using testing::tag_record;
using testing::TempDir;

TEST(EndToEnd, TheUsageScreenWithTheNo87LineBeforeIt) {
  TempDir dir;
  RunOptions options = run_in(dir);
  // The two spaces after the equals sign are part of the value, and the expected line lacks them:
  // leading spaces are trimmed before the value is printed.
  options.environment = {"NO87=  coprocessor off"};
  const auto result = run_dirarad({}, options);
  EXPECT_EQ(result.output, "coprocessor off\r\n" + testing::usage_screen_text());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(EndToEnd, SpacesOnlyAreNoArguments) {
  TempDir dir;
  // An empty argument and one of two spaces add only blanks to the command text, so the run must
  // end at the usage screen without making a tag file.
  const auto result = run_dirarad({"", "  "}, run_in(dir));
  EXPECT_EQ(result.output, testing::usage_screen_text());
  EXPECT_TRUE(dir.entries().empty());
}

TEST(EndToEnd, TheTypicalRun) {
  TempDir dir;
  dir.write("tags.txt", "Hello\r\n   World  \r\n");
  const auto result = run_dirarad({"tags.txt"}, run_in(dir));
  EXPECT_EQ(result.output, "Hello\r\nWorld\r\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("Hello") + tag_record("World"));
  EXPECT_EQ(result.exit_code, 0);
  // The comparison depends on order, and VARO.TAG comes first because capitals sort before small
  // letters.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"VARO.TAG", "tags.txt"}));
}

TEST(EndToEnd, AListWithMixedLineEndsAndCtrlZ) {
  TempDir dir;
  // CR LF and a lone CR each end a line, while a lone LF stays in the text. So "third\nstill
  // third\r" is one line and the "\r\n" after it is an empty one. The count 9 keeps the NUL inside
  // the literal, which would otherwise end the string after "nul".
  const std::string list = std::string("first\r\nsecond\rthird\nstill third\r\r\n") +
                           "  \ttabbed\t  \r\n" + std::string(66, 'x') + "\r\n" +
                           std::string("nul\0led\r\n", 9) + "\x81\xb3\xdb\r\n" + "last\r\n\x1a" +
                           "never read\r\n";
  dir.write("LIST.TXT", list);
  const auto result = run_dirarad({"list.txt"}, run_in(dir));
  // An LF inside a tagline comes out as CR LF here, though the record below keeps the bare LF. The
  // 66 x's are too long for a record and appear in neither place.
  EXPECT_EQ(result.output,
            "first\r\nsecond\r\nthird\r\nstill third\r\n\r\n\ttabbed\t\r\n"
            "nulled\r\n\x81\xb3\xdb\r\nlast\r\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("first") + tag_record("second") +
                                      tag_record("third\nstill third") + tag_record("") +
                                      tag_record("\ttabbed\t") + tag_record("nulled") +
                                      tag_record("\x81\xb3\xdb") + tag_record("last"));
  EXPECT_EQ(result.exit_code, 0);
}

TEST(EndToEnd, ARumoursFileOfWholeRecords) {
  TempDir dir;
  // "|04" and "|B" are both removed as codes, and trimming follows, so "  |Bblue  " becomes
  // "blue". The record of 66 r's is dropped.
  dir.write("RUMOURS.BBS", rumours_record("|04Rumour|07 one") + rumours_record("Hi|15there|07!") +
                               rumours_record(std::string(66, 'r')) + rumours_record("  |Bblue  "));
  const auto result = run_dirarad({"rumours.bbs", "/e"}, run_in(dir));
  // The last empty line is the record read past the end of the file; it is written to the tag file
  // too.
  EXPECT_EQ(result.output, "Rumour one\r\nHithere!\r\nblue\r\n\r\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("Rumour one") + tag_record("Hithere!") +
                                      tag_record("blue") + tag_record(""));
  EXPECT_EQ(result.exit_code, 0);
}

TEST(EndToEnd, AnEmptyRumoursFileGivesOneEmptyRecord) {
  TempDir dir;
  dir.write("EMPTY.BBS", "");
  const auto result = run_dirarad({"empty.bbs", "/E"}, run_in(dir));
  EXPECT_EQ(result.output, "\r\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record(""));
}

TEST(EndToEnd, ALineBeyondTheTextLimitEndsTheRunWithTheGoodRecordsKept) {
  TempDir dir;
  // 32768 characters are one more than a string can hold, so the run stops there and "after" is
  // not converted.
  dir.write("LONG.TXT", "good one\r\ngood two\r\n" + std::string(32768, 'w') + "\r\nafter\r\n");
  const auto result = run_dirarad({"long.txt"}, run_in(dir));
  const std::string echoed = "good one\r\ngood two\r\n";
  // This must be an ASSERT: substr throws when the output is shorter than the echoed text.
  ASSERT_EQ(result.output.substr(0, echoed.size()), echoed);
  EXPECT_TRUE(
      std::regex_match(result.output.substr(echoed.size()), report_pattern("Out of string space")))
      << result.output;
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("good one") + tag_record("good two"));
  EXPECT_EQ(result.exit_code, 0);
}

TEST(EndToEnd, TheLongestTextIsTrimmedAndDroppedWithoutAnError) {
  TempDir dir;
  // 32767 characters still fit a string, so this line is only dropped as too long for a record,
  // and the run goes on to "after".
  dir.write("LONG.TXT", std::string(32767, 'w') + "\r\nafter\r\n");
  const auto result = run_dirarad({"long.txt"}, run_in(dir));
  EXPECT_EQ(result.output, "after\r\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("after"));
}

TEST(EndToEnd, TheShippedExamplesConvert) {
  TempDir dir;
  const std::filesystem::path examples = std::filesystem::path(DIRARAD_SOURCE_DIR) / "examples";
  std::filesystem::copy(examples / "TAGLINES.TXT", dir / "TAGLINES.TXT");
  std::filesystem::copy(examples / "RUMOURS.BBS", dir / "RUMOURS.BBS");
  const auto list = run_dirarad({"taglines.txt"}, run_in(dir));
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(dir.read("VARO.TAG").size(), 6u * 65);
  // The second run works in the same directory, so the size below also shows that VARO.TAG is
  // replaced: 5 records make 325 bytes, where appending to the 6 old ones would give 715.
  const auto rumours = run_dirarad({"rumours.bbs", "/e"}, run_in(dir));
  EXPECT_EQ(rumours.output,
            "Rumour has it: the sysop never sleeps.\r\nblue red green\r\nPlain text, no codes.\r\n"
            "Bright and dim!\r\n\r\n");
  EXPECT_EQ(dir.read("VARO.TAG").size(), 5u * 65);
}

}  // namespace
}  // namespace dirarad
