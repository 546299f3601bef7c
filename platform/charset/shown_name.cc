/*
 * Walks a name from left to right, copying printable ASCII and whole UTF-8 characters and spelling
 * out the rest in hexadecimal. shown_name asks printable_sequence how many bytes to copy, and
 * takes the answer 0 as the sign to escape.
 */
#include "platform/charset/shown_name.h"

#include <cstddef>
#include <cstdint>

#include "platform/charset/utf8_sequence.h"

namespace dirarad {

namespace {

// The length of the well-formed UTF-8 sequence of a non-control character
// that starts at name[at], or 0 where none does.
std::size_t printable_sequence(std::string_view name, std::size_t at) {
  const Utf8Sequence s = next_utf8_sequence(
      {reinterpret_cast<const unsigned char*>(name.data()) + at, name.size() - at});
  const bool c1_control = s.character >= 0x80 && s.character <= 0x9F;
  // A sequence that the end of the name cuts short has length 0 and fails here too. C2 85 is well
  // formed but is U+0085, a C1 control, so it gives 0.
  return s.length > 1 && !s.ill_formed && !c1_control ? s.length : 0;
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
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte >= 32 && byte < 127) {
      out += name[at++];
      continue;
    }
    const std::size_t length = utf8 && byte > 127 ? printable_sequence(name, at) : 0;
    if (length == 0) {
      // One byte is escaped and the next is judged afresh, so a good character after a bad byte is
      // still shown.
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
