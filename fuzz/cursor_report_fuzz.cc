// The cursor report scan against its invariants, over any bytes a terminal
// may send with its answer: a report found is ESC [ digits ; digits R with
// both numbers from 1, stands where it says, and is the last complete one;
// and a report put after any bytes is the one found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_query.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The number that the digits of a report spell, leading zeros and all.
std::string without_leading_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return std::string(digits);
}

void check_report(std::string_view bytes, const dirarad::CursorReport& report) {
  require(report.begin < report.end && report.end <= bytes.size());
  const std::string_view found = bytes.substr(report.begin, report.end - report.begin);
  require(found.starts_with("\x1b[") && found.back() == 'R');
  const std::size_t semicolon = found.find(';');
  require(semicolon != std::string_view::npos);
  const std::string_view row = found.substr(2, semicolon - 2);
  const std::string_view column = found.substr(semicolon + 1, found.size() - semicolon - 2);
  require(!row.empty() && !column.empty());
  for (const char c : row) require(digit(c));
  for (const char c : column) require(digit(c));
  require(report.position.row >= 1 && report.position.column >= 1);
  require(without_leading_zeros(row) == std::to_string(report.position.row));
  require(without_leading_zeros(column) == std::to_string(report.position.column));
  // The last one: nothing that begins after it is a report.
  require(!dirarad::find_cursor_report(bytes.substr(report.begin + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<dirarad::CursorReport> report = dirarad::find_cursor_report(bytes);
  const std::optional<dirarad::TerminalPosition> position = dirarad::parse_cursor_report(bytes);
  require(report.has_value() == position.has_value());
  if (report) {
    check_report(bytes, *report);
    require(report->position == *position);
  }

  const std::string answered = bytes + "\x1b[24;80R";
  const std::optional<dirarad::CursorReport> last = dirarad::find_cursor_report(answered);
  require(last.has_value());
  check_report(answered, *last);
  require(last->end == answered.size());
  require(last->position == (dirarad::TerminalPosition{24, 80}));
  return 0;
}
