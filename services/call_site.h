// Where the converter's code called the service that is running: the
// run-time error report prints it as the address of the failing call.
#pragma once

#include <cstdint>

namespace dirarad {

// A call site in the source: taken where a service with a defaulted
// CallSite argument is called, so the converter's code names none.
struct CallSite {
  static constexpr CallSite current(const char* here_file = __builtin_FILE(),
                                    unsigned here_line = __builtin_LINE()) {
    return CallSite{here_file, here_line};
  }

  constexpr const char* file_name() const { return file; }
  constexpr unsigned line_number() const { return line; }

  const char* file = "";
  unsigned line = 0;
};

// The segment that the report prints for every call site.
inline constexpr std::uint16_t kCodeSegment = 0x1000;

// The report's offset for a call site: the same for one call site in every
// run of one build, and different for the call sites of the converter.
std::uint16_t call_site_offset(const CallSite& site);

}  // namespace dirarad
