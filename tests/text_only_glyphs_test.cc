// DOS's bytes as a terminal that takes text only is given them: line ends,
// which may come a byte a call, and the bytes that stay themselves.
#include "platform/text_only_glyphs.h"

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
        GlyphCase{"escape_and_c1_bytes_not_utf8", {"\x1b[\x9b\x7f\x08" "A~"}, false, "?[???A~"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
