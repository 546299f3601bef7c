// DOS's rules for the characters of names and for the shape of a name
// part, the same for every layer: plain functions on bytes, no host calls.
// Bytes are taken as unsigned values; nothing here depends on a locale.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dos/ascii_case.h"

namespace dirarad {

// DOS upper-cases the letters a to z and nothing else: ASCII's case.
constexpr unsigned char dos_upper(unsigned char c) { return ascii_upper(c); }
inline std::string dos_upper_cased(std::string_view text) { return ascii_upper_cased(text); }
constexpr bool equal_when_upper_cased(std::string_view a, std::string_view b) {
  return equal_ignoring_ascii_case(a, b);
}

// Both "\" and "/" end a part of a path.
constexpr bool is_dos_separator(unsigned char c) { return c == '\\' || c == '/'; }

constexpr bool is_dos_wildcard(unsigned char c) { return c == '*' || c == '?'; }

constexpr bool has_dos_wildcard(std::string_view text) {
  for (const char c : text) {
    if (is_dos_wildcard(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// A character no file name may hold after its drive: every byte below 32,
// the double quote and + , : ; < = > [ ] |. The space is allowed.
constexpr bool is_refused_in_names(unsigned char c) {
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return c < 32;
  }
}

// The names DOS keeps for its own devices; as the base name of a last part
// they open the device, in any directory and with any extension.
inline constexpr std::array<std::string_view, 11> kReservedDeviceNames{
    "CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

// The entry of kReservedDeviceNames that the base name of part (before its
// first ".") is, in any case; empty when it is none.
constexpr std::string_view reserved_device_name(std::string_view part) {
  const std::string_view base = part.substr(0, part.find('.'));
  for (const std::string_view name : kReservedDeviceNames) {
    if (equal_when_upper_cased(base, name)) return name;
  }
  return {};
}

// One part of a name (no separator in it) upper-cased and shaped to eight
// plus three as DOS shapes what it is given: a ninth character of the base
// name begins the extension, characters after the third of an extension
// are tested and dropped, "." and ".." stay as they are, and FOO. keeps its
// dot. Nothing when DOS refuses the part: a refused character, a second
// "." (also after a ninth character began the extension), or a part that
// begins with "." and is neither "." nor "..". Wildcards are name
// characters here and may be among those dropped: whether the part holds
// one is has_dos_wildcard of the part itself.
inline std::optional<std::string> shaped_name_part(std::string_view part) {
  constexpr std::size_t kBaseLength = 8;
  constexpr std::size_t kExtensionLength = 3;
  std::string shaped;
  std::size_t dots = 0;  // the part is "." or ".." so far
  std::size_t base_length = 0;
  std::size_t extension_length = 0;
  bool in_extension = false;
  for (const char byte : part) {
    const unsigned char c = dos_upper(static_cast<unsigned char>(byte));
    if (c == '.') {
      if (shaped.empty() || (dots == 1 && shaped.size() == 1)) {
        ++dots;
      } else if (dots > 0 || in_extension) {
        return std::nullopt;
      } else {
        in_extension = true;
      }
      shaped += '.';
      continue;
    }
    if (dots > 0 || is_refused_in_names(c)) return std::nullopt;
    if (!in_extension) {
      if (base_length < kBaseLength) {
        shaped += static_cast<char>(c);
        ++base_length;
        continue;
      }
      shaped += '.';
      in_extension = true;
    }
    if (extension_length < kExtensionLength) {
      shaped += static_cast<char>(c);
      ++extension_length;
    }
  }
  return shaped;
}

}  // namespace dirarad
