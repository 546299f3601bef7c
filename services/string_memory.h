// String memory: texts are values of 0 to 32,767 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/call_site.h"

namespace dirarad {

inline constexpr std::size_t kLongestText = 32767;

// A long text is built a piece at a time: a line of the tagline list is
// gathered in pieces of this many bytes, each joined to the line whole.
inline constexpr std::size_t kTextPiece = 255;

// Raises 14 "Out of string space", from site, when a text of this length
// cannot be held.
void require_text_room(std::size_t length, CallSite site = CallSite::current());

}  // namespace dirarad
