/*
 * Builds the run-time error report from one set of pieces, as exact text for a known offset or as
 * a pattern for any offset. The patterns share row_of, which takes the message already in regex
 * form, so a fixed message goes through literally first.
 */
#include "testing/report_line.h"

namespace dirarad::testing {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPlace = " in line 0 of module DIRARAD  at address 1000:";
// Line ends are excluded so that a search cannot start the message on an earlier line.
constexpr std::string_view kAnyMessage = "[^\r\n]*";

std::string literally(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The report's text between its line ends, with the message as written.
std::string row_of(const std::string& message) {
  return "(" + message + ")" + literally(kPlace) + "[0-9A-F]{4}";
}

}  // namespace

std::string report_line(std::string_view message, std::uint16_t offset) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string line(kLineEnd);
  line += message;
  line += kPlace;
  // Highest digit first, zeros kept: 0x01AF gives 0, 1, A, F.
  for (int shift = 12; shift >= 0; shift -= 4) line += kDigits[(offset >> shift) & 0xFu];
  line += kLineEnd;
  return line;
}

std::regex report_pattern(std::string_view message) {
  return std::regex(std::string(kLineEnd) + row_of(literally(message)) + std::string(kLineEnd));
}

std::regex report_pattern() {
  return std::regex(std::string(kLineEnd) + row_of(std::string(kAnyMessage)) +
                    std::string(kLineEnd));
}

std::regex report_row_pattern(std::string_view message) {
  return std::regex(row_of(literally(message)));
}

}  // namespace dirarad::testing
