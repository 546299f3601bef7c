// The code page 437 byte of a character of text, the glyph table the other
// way: U+0000 to U+001F and U+007F are bytes 0 to 31 and 127; the glyphs of
// 32 to 126 and 128 to 255 are their bytes; the section and pilcrow signs
// are 21 and 20 (the editor shows those bytes so); the other control
// positions' glyphs count as lacking, so that no character but a control
// ever becomes a line end, a Ctrl-Z or a byte 0.
#pragma once

#include <array>

#include "platform/charset/cp437.h"

namespace dirarad {

// The characters that UTF-8 spells in two bytes, and the block of
// three-byte ones (general punctuation to the geometric shapes) that holds
// every other glyph of 128 to 255.
inline constexpr char32_t kFirstTwoByte = 0x80;
inline constexpr char32_t kFirstThreeByte = 0x800;
inline constexpr char32_t kFirstGlyphBlock = 0x2000;
inline constexpr char32_t kEndGlyphBlock = 0x2600;

// A byte for each character of those ranges, 0 where code page 437 lacks
// it: no character above ASCII is byte 0. One look a character, where a
// search of the glyph table took seven.
struct Cp437ByteTables {
  std::array<unsigned char, kFirstThreeByte - kFirstTwoByte> two_byte{};
  std::array<unsigned char, kEndGlyphBlock - kFirstGlyphBlock> glyph_block{};
};

inline constexpr Cp437ByteTables kCp437Bytes = [] {
  Cp437ByteTables tables;
  for (unsigned byte = 128; byte < 256; ++byte) {
    const char32_t glyph = kCp437HighGlyphs[byte - 128];
    // (A glyph outside both ranges is out of range here: no build.)
    unsigned char& entry = glyph < kFirstThreeByte
                               ? tables.two_byte.at(glyph - kFirstTwoByte)
                               : tables.glyph_block.at(glyph - kFirstGlyphBlock);
    entry = static_cast<unsigned char>(byte);
  }
  tables.two_byte[U'\u00A7' - kFirstTwoByte] = 21;
  tables.two_byte[U'\u00B6' - kFirstTwoByte] = 20;
  return tables;
}();

// The byte of character, or -1 when code page 437 lacks it.
inline int cp437_byte_of(char32_t character) {
  if (character < kFirstTwoByte) return static_cast<int>(character);
  unsigned char byte = 0;
  if (character < kFirstThreeByte) {
    byte = kCp437Bytes.two_byte[character - kFirstTwoByte];
  } else if (character >= kFirstGlyphBlock && character < kEndGlyphBlock) {
    byte = kCp437Bytes.glyph_block[character - kFirstGlyphBlock];
  }
  return byte != 0 ? byte : -1;
}

}  // namespace dirarad
