#include "platform/terminal/late_cursor_report.h"

#include <sys/stat.h>

#include "platform/host/host_io.h"

namespace dirarad {

namespace {

constexpr unsigned char kEscape = 0x1b;
// Longer than any report a terminal sends: the bytes are something else.
constexpr std::size_t kLongestReport = 24;

bool awaited = false;
dev_t awaited_device = 0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether bytes (from their ESC on) can still grow into a report, and
// whether they are one.
struct Match {
  bool prefix = false;
  bool complete = false;
};

Match match(const std::string& bytes) {
  if (bytes.size() > kLongestReport) return {};
  if (bytes.size() < 2) return {true, false};
  if (bytes[1] != '[') return {};
  std::size_t i = 2;
  for (const char separator : {';', 'R'}) {
    const std::size_t first_digit = i;
    while (i < bytes.size() && is_digit(bytes[i])) ++i;
    if (i == bytes.size()) return {true, false};
    if (i == first_digit || bytes[i] != separator) return {};
    ++i;
    if (separator == 'R') return {i == bytes.size(), i == bytes.size()};
    if (i == bytes.size()) return {true, false};
  }
  return {};
}

}  // namespace

void note_cursor_report_late(dev_t device) {
  awaited = true;
  awaited_device = device;
}

bool cursor_report_awaited(int fd) {
  if (!awaited) return false;
  struct stat status {};
  return host::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == awaited_device;
}

void note_cursor_report_over() { awaited = false; }

void LateReportFilter::feed(std::span<const unsigned char> bytes, std::string& out) {
  for (const unsigned char byte : bytes) take(byte, out);
}

void LateReportFilter::take(unsigned char byte, std::string& out) {
  if (removed_) {
    out += static_cast<char>(byte);
    return;
  }
  if (held_.empty() && byte != kEscape) {
    out += static_cast<char>(byte);
    return;
  }
  held_ += static_cast<char>(byte);
  const Match found = match(held_);
  if (found.complete) {
    held_.clear();
    removed_ = true;
    note_cursor_report_over();
    return;
  }
  if (found.prefix) return;
  // Ruled out: the ESC was typed; what came after it is looked at anew.
  out += held_.front();
  const std::string rest = held_.substr(1);
  held_.clear();
  for (const char c : rest) take(static_cast<unsigned char>(c), out);
}

void LateReportFilter::release(std::string& out) {
  out += held_;
  held_.clear();
}

}  // namespace dirarad
