// Where the converter's code called the service that is running: the
// run-time error report prints it as the address of the failing call.
#pragma once

#include <cstdint>
#include <string_view>

namespace dirarad {

// A call site, known by the offset that the report prints for it. The
// converter names each of its own (convert/call_sites.h), so that a report
// stays the same from build to build however its code moves. A caller that
// names none, a test's, gets an offset made from its file's name and line.
struct CallSite {
  static constexpr CallSite current(const char* here_file = __builtin_FILE(),
                                    unsigned here_line = __builtin_LINE()) {
    return CallSite{offset_of(here_file, here_line)};
  }

  // FNV-1a over the file's own name (so that the build directory does not
  // count) and the line, folded to 16 bits.
  static constexpr std::uint16_t offset_of(std::string_view file, unsigned line) {
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
      file.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](std::uint32_t byte) { hash = (hash ^ byte) * 16777619u; };
    for (const char c : file) mix(static_cast<unsigned char>(c));
    for (int i = 0; i < 4; ++i, line >>= 8) mix(line & 0xFFu);
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
  }

  friend constexpr bool operator==(const CallSite&, const CallSite&) = default;

  std::uint16_t offset = 0;
};

// The segment that the report prints for every call site.
inline constexpr std::uint16_t kCodeSegment = 0x1000;

}  // namespace dirarad
