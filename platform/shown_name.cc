/*
 * Turns a name's bytes into text fit to show: printable ASCII stays, well-formed UTF-8 characters
 * stay when utf8 is set, and other bytes become escapes such as \x0A. A malformed sequence gives
 * up only its first byte, and decoding starts afresh at the next.
 */
#include "platform/shown_name.h"

#include <cstddef>
#include <cstdint>

namespace dirarad {

namespace {

// The length of the well-formed UTF-8 sequence of a non-control character
// that starts at name[at], or 0 where none does.
std::size_t printable_sequence(std::string_view name, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so none of them
  // counts as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > name.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // E0 80 AF decodes to 0x2F, which is below 0x800 and so overlong; ED A0 80 gives the surrogate
  // 0xD800; C2 85 gives the control 0x85.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1_control = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1_control || code > 0x10FFFF) return 0;
  return length;
}

void append_escape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0Fu];
}

}  // namespace

std::string shown_name(std::string_view name, bool utf8) {
  std::string out;
  // Only a starting size, since an escape turns one byte into four.
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte >= 32 && byte < 127) {
      out += name[at++];
      continue;
    }
    const std::size_t length = utf8 && byte > 127 ? printable_sequence(name, at) : 0;
    if (length == 0) {
      append_escape(out, byte);
      ++at;
      continue;
    }
    out.append(name, at, length);
    at += length;
  }
  return out;
}

}  // namespace dirarad
