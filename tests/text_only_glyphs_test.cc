// DOS's bytes as a terminal that takes text only is given them: line ends,
// which may come a byte a call, and the bytes that stay themselves.
#include "platform/charset/text_only_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/bytes_of.h"

namespace dirarad {
namespace {

struct GlyphCase {
  const char* title;
  std::vector<std::string> calls;  // the bytes of each write
  bool utf8;
  std::string shown;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.title; }

class TextOnlyGlyphsTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(TextOnlyGlyphsTest, ShowsTheBytes) {
  TextOnlyGlyphs glyphs(GetParam().utf8);
  std::string out;
  for (const std::string& call : GetParam().calls) glyphs.append(out, bytes_of(call));
  EXPECT_EQ(out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextOnlyGlyphsTest,
    ::testing::Values(
        GlyphCase{"cr_lf_is_one_line_end", {"a\r\nb"}, true, "a\r\nb"},
        GlyphCase{"cr_lf_a_byte_a_call", {"a", "\r", "\n", "b"}, true, "a\r\nb"},
        GlyphCase{"lone_cr_and_lone_lf_each_a_line_end", {"a\rb\nc"}, true, "a\r\nb\r\nc"},
        GlyphCase{"lf_cr_two_line_ends", {"a\n\rb"}, true, "a\r\n\r\nb"},
        GlyphCase{"cr_cr_lf_two_line_ends", {"\r", "\r", "\n"}, true, "\r\n\r\n"},
        GlyphCase{"byte_0_is_nothing", {std::string("a\0b", 3)}, true, "ab"},
        GlyphCase{"bell_tab_form_feed_stay", {"\a\t\f"}, true, "\a\t\f"},
        GlyphCase{"escape_and_c1_bytes_utf8", {"\x1b[\x9b\x90\x9d\x7f\x08"}, true, "←[¢É¥⌂◘"},
        GlyphCase{"escape_and_c1_bytes_not_utf8",
                  {"\x1b[\x9b\x7f\x08"
                   "A~"},
                  false,
                  "?[???A~"}),
    [](const auto& test) { return std::string(test.param.title); });

// The bytes that may pass as they are, as a line of plain text does, and
// those that must be shown by append.
struct UnchangedCase {
  const char* title;
  std::string bytes;
  bool unchanged;
};

void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.title; }

class TextOnlyGlyphsUnchangedTest : public ::testing::TestWithParam<UnchangedCase> {};

// Whatever the answer, the terminal gets what append gives.
TEST_P(TextOnlyGlyphsUnchangedTest, OnlyWhereAppendWouldGiveTheSameBytes) {
  const UnchangedCase& c = GetParam();
  TextOnlyGlyphs passed(true);
  TextOnlyGlyphs shown(true);
  // After a lone CR, whose LF may follow in the next call.
  std::string out;
  std::string expected;
  passed.append(out, bytes_of("\r"));
  shown.append(expected, bytes_of("\r"));
  EXPECT_EQ(passed.unchanged(bytes_of(c.bytes)), c.unchanged);
  if (c.unchanged) out += c.bytes;
  if (!c.unchanged) passed.append(out, bytes_of(c.bytes));
  shown.append(expected, bytes_of(c.bytes));
  passed.append(out, bytes_of("\n"));
  shown.append(expected, bytes_of("\n"));
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TextOnlyGlyphsUnchangedTest,
                         ::testing::Values(UnchangedCase{"a_line_and_its_end", "Hello world\r\n",
                                                         true},
                                           UnchangedCase{"bell_tab_form_feed", "a\a\tb\f", true},
                                           UnchangedCase{"line_feed_first", "\nHello", false},
                                           UnchangedCase{"cr_last", "Hello\r", false},
                                           UnchangedCase{"lone_line_feed", "a\nb", false},
                                           UnchangedCase{"escape", "a\x1b[2J", false},
                                           UnchangedCase{"byte_0", std::string("a\0b", 3), false},
                                           UnchangedCase{"above_127", "caf\x82", false}),
                         [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
