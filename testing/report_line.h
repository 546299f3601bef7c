// The run-time error report as it reaches the console: a line end, the
// message, "in line 0 of module DIRARAD  at address 1000:" and four hex
// digits of the offset, a line end.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

namespace dirarad::testing {

// The report of message at the address with this offset, line ends
// included.
std::string report_line(std::string_view message, std::uint16_t offset);

// The report of message at any offset, line ends included, for
// std::regex_match and std::regex_search; without a message, any report.
// The message is sub-match 1.
std::regex report_pattern(std::string_view message);
std::regex report_pattern();

// The report as a row of the screen shows it: without its line ends.
std::regex report_row_pattern(std::string_view message);

}  // namespace dirarad::testing
