// String memory: texts are values of 0 to 32,767 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/call_site.h"

namespace dirarad {

struct Run;

inline constexpr std::size_t kLongestText = 32767;

// Appends piece to text; raises 14 "Out of string space" when the result
// would be longer than a text can be.
void join_text(Run& run, std::string& text, std::string_view piece,
               CallSite site = CallSite::current());

}  // namespace dirarad
