// Where the converter's code called the service that is running: the
// run-time error report prints it as the address of the failing call.
#pragma once

#include <cstdint>
#include <source_location>

namespace dirarad {

using CallSite = std::source_location;

// The segment that the report prints for every call site.
inline constexpr std::uint16_t kCodeSegment = 0x1000;

// The report's offset for a call site: the same for one call site in every
// run of one build, and different for the call sites of the converter.
std::uint16_t call_site_offset(const CallSite& site);

}  // namespace dirarad
