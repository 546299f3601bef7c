// UTF-8 read one sequence at a time, as Unicode tells well-formed text
// from ill-formed: no overlong form, no surrogate, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <span>

namespace dirarad {

// What begins a text: a well-formed sequence and its character, the
// maximal ill-formed part (a lead and the continuation bytes that could
// follow it, or one byte that begins nothing), or, with length 0, a
// sequence that the end of the text cuts short and is well-formed so far.
struct Utf8Sequence {
  std::size_t length = 0;
  bool ill_formed = false;
  char32_t character = 0;
};

// text is not empty.
inline Utf8Sequence next_utf8_sequence(std::span<const unsigned char> text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return {1, false, lead};
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, true, 0};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i == text.size()) return {0, false, 0};
    const unsigned char b = text[i];
    if (b < low || b > high) return {i, true, 0};
    value = (value << 6) | (b & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {i, false, value};
}

}  // namespace dirarad
