// The texts of the run-time error report and of the closing prompt.
#pragma once

#include <cstdint>
#include <string_view>

namespace dirarad {

// The message of a run-time error number; "Unprintable error" for a number
// that has none.
std::string_view run_time_error_message(std::uint8_t number);

inline constexpr std::string_view kReportIn = " in ";
inline constexpr std::string_view kReportLine = "line ";
inline constexpr std::string_view kReportOf = " of ";
inline constexpr std::string_view kReportModule = "module ";
inline constexpr std::string_view kReportAtAddress = " at address ";
inline constexpr std::string_view kModuleNameField = "DIRARAD ";
inline constexpr std::string_view kClosingPrompt = "Hit any key to return to system";
inline constexpr std::string_view kRequiresDos210 = "Requires DOS 2.10 or later";

}  // namespace dirarad
