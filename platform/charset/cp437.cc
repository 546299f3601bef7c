/*
 * Maps a code page 437 byte to the character it shows, and writes that character as UTF-8 or as
 * plain ASCII. cp437_glyph picks from the table here below 32 and from kCp437HighGlyphs from 128
 * up; append_cp437_utf8 encodes its answer, while cp437_ascii goes by the byte alone. No call
 * leaves state for the next.
 */
#include "platform/charset/cp437.h"

#include <array>

namespace dirarad {

namespace {

// Bytes 0 to 31: the pictures the display shows for the control codes.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr unsigned char kFirstHigh = 128;
constexpr unsigned char kDelete = 127;
constexpr char32_t kHouse = U'\u2302';

void append_byte(std::string& out, char32_t bits) {
  out += static_cast<char>(static_cast<unsigned char>(bits));
}

}  // namespace

char32_t cp437_glyph(unsigned char byte) {
  if (byte < kLow.size()) return kLow[byte];
  if (byte == kDelete) return kHouse;
  if (byte >= kFirstHigh) return kCp437HighGlyphs[byte - kFirstHigh];
  return byte;
}

void append_cp437_utf8(std::string& out, unsigned char byte) {
  const char32_t c = cp437_glyph(byte);
  if (c < 0x80) {
    append_byte(out, c);
  } else if (c < 0x800) {
    // Five bits, then six: byte 21 is U+00A7, written as 0xC0 | 2 = 0xC2 and 0x80 | 0x27 = 0xA7.
    append_byte(out, 0xC0 | (c >> 6));
    append_byte(out, 0x80 | (c & 0x3F));
  } else {
    // Every glyph of the code page lies in the Basic Multilingual Plane.
    append_byte(out, 0xE0 | (c >> 12));
    // Byte 1, U+263A, comes out as E2 98 BA: the mask keeps the middle six bits, 0x18.
    append_byte(out, 0x80 | ((c >> 6) & 0x3F));
    append_byte(out, 0x80 | (c & 0x3F));
  }
}

unsigned char cp437_ascii(unsigned char byte) {
  if (byte == 0) return ' ';
  if (byte >= ' ' && byte < kDelete) return byte;
  return '?';
}

}  // namespace dirarad
