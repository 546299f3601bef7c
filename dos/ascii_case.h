// ASCII's case: the letters a to z and A to Z, and no other byte, whatever
// the locale. DOS upper-cases names so, and the Linux mode compares the
// names of character sets and of the default tag file so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dirarad {

constexpr unsigned char ascii_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

inline std::string ascii_upper_cased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
  return result;
}

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(static_cast<unsigned char>(a[i])) !=
        ascii_upper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace dirarad
