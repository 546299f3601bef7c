// A text seen as the bytes it holds, for the calls that take bytes.
#pragma once

#include <span>
#include <string_view>

namespace dirarad {

inline std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace dirarad
