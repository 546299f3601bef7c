// strip colour codes against a plain re-statement of its rule: the result
// is never longer, holds no bar at all, and is what removing the first
// code and searching again from the start gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/rumours_reader.h"

namespace {

std::string restated(std::string t) {
  for (;;) {
    const std::size_t bar = t.find('|');
    if (bar == std::string::npos) return t;
    const bool high = bar + 1 < t.size() && static_cast<unsigned char>(t[bar + 1]) > 64;
    t.erase(bar, high ? 2 : 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string result = dirarad::strip_colour_codes(text);
  if (result.size() > text.size()) std::abort();
  if (result.find('|') != std::string::npos) std::abort();
  if (result != restated(text)) std::abort();
  return 0;
}
