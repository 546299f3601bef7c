/*
 * Maps code page 437 bytes to Unicode glyphs, UTF-8 and plain ASCII, and checks each mapping.
 * Chosen bytes are compared by value, while a sweep over the other byte values looks only for
 * properties that a sound table must have, so it finds slips the chosen rows miss.
 */
#include "platform/charset/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dirarad {
namespace {

struct GlyphCase {
  unsigned char byte;
  char32_t glyph;
  std::string utf8;
};

class Cp437LandmarkTest : public ::testing::TestWithParam<GlyphCase> {};

// The glyph and its encoding are checked apart: 0xB3 must give U+2502, and that in turn the three
// bytes E2 94 82.
TEST_P(Cp437LandmarkTest, ShowsTheGlyphInUtf8) {
  const GlyphCase& c = GetParam();
  EXPECT_EQ(cp437_glyph(c.byte), c.glyph);
  std::string out;
  append_cp437_utf8(out, c.byte);
  EXPECT_EQ(out, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp437LandmarkTest,
    ::testing::Values(GlyphCase{0x00, U' ', " "},
                      GlyphCase{0x01, U'\u263A', "\xE2\x98\xBA"},  // white smiling face
                      GlyphCase{0x1A, U'\u2192', "\xE2\x86\x92"},  // right arrow
                      GlyphCase{0x20, U' ', " "}, GlyphCase{0x41, U'A', "A"},
                      GlyphCase{0x7E, U'~', "~"},
                      GlyphCase{0x7F, U'\u2302', "\xE2\x8C\x82"},  // house
                      GlyphCase{0x80, U'\u00C7', "\xC3\x87"},      // C cedilla
                      GlyphCase{0xB3, U'\u2502', "\xE2\x94\x82"},  // light vertical
                      GlyphCase{0xC9, U'\u2554', "\xE2\x95\x94"},  // double down and right
                      GlyphCase{0xDB, U'\u2588', "\xE2\x96\x88"},  // full block
                      GlyphCase{0xE1, U'\u00DF', "\xC3\x9F"},      // sharp s
                      GlyphCase{0xFE, U'\u25A0', "\xE2\x96\xA0"},  // black square
                      GlyphCase{0xFF, U'\u00A0', "\xC2\xA0"}),     // no-break space
    [](const auto& test) { return "byte_" + std::to_string(static_cast<int>(test.param.byte)); });

// A slip in the table shows as a glyph given twice or as a control code.
TEST(Cp437, EveryByteButZeroHasAGlyphOfItsOwnThatIsNoControl) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a space, as 0x20 does, and would count as a duplicate.
  // The counter is an int, since an unsigned char could never reach 256.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437_glyph(static_cast<unsigned char>(byte));
    EXPECT_GE(glyph, U' ') << byte;
    // Rules out DEL and the control codes up to U+009F. U+00A0, the glyph of byte 0xFF, is just
    // outside and passes.
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
    EXPECT_TRUE(seen.insert(glyph).second) << byte;
  }
}

// Byte 0 becomes a space and not a question mark, in line with its glyph. The samples lie on both
// sides of the printable range 0x20 to 0x7E.
TEST(Cp437, AsciiShowsOnlyPrintableAscii) {
  EXPECT_EQ(cp437_ascii(0x00), ' ');
  EXPECT_EQ(cp437_ascii(0x20), ' ');
  EXPECT_EQ(cp437_ascii('A'), 'A');
  EXPECT_EQ(cp437_ascii(0x7E), '~');
  for (const int byte : {0x01, 0x07, 0x0A, 0x1B, 0x1F, 0x7F, 0x80, 0x9B, 0xC9, 0xFF}) {
    EXPECT_EQ(cp437_ascii(static_cast<unsigned char>(byte)), '?') << byte;
  }
}

}  // namespace
}  // namespace dirarad
