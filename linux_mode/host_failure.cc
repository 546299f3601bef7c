/*
 * Words a failed host call as one line and writes the mode's texts to standard error and standard
 * output. Both the asked texts, when their write falls short, and the gathered messages end in
 * write_standard_error, which ignores its own failure. Gathered lines wait in memory until enough
 * are held or flush is called.
 */
#include "linux_mode/host_failure.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <locale.h>
#include <unistd.h>

#include "linux_mode/start_descriptors.h"
#include "platform/charset/shown_name.h"
#include "platform/host/host_io.h"

namespace dirarad {

std::string host_failure_line(const HostFailure& failure, bool utf8) {
  std::string text = "dirarad: " + shown_name(failure.name, utf8) + ": ";
  // A locale made for this one call keeps the text independent of the user's; if it cannot be
  // made, the line gives the number, as in "error 2".
  if (locale_t c = host::newlocale(LC_ALL_MASK, "C", nullptr); c != nullptr) {
    text += strerror_l(failure.error, c);
    host::freelocale(c);
  } else {
    text += "error " + std::to_string(failure.error);
  }
  return text + "\n";
}

}  // namespace dirarad

namespace dirarad {

void write_standard_error(std::string_view line) {
  (void)host::write_all(2, {reinterpret_cast<const unsigned char*>(line.data()), line.size()});
}

int write_asked_text(std::string_view text) {
  // A standard output closed when the run started is held on the null
  // device, which would take the text unseen.
  host::Transfer done{0, EBADF};
  if (open_at_start(STDOUT_FILENO)) {
    done = host::write_all(STDOUT_FILENO,
                           {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  }
  if (done.count == text.size()) return 0;
  // A write that stops short without an error is told as ENOSPC.
  write_standard_error(
      host_failure_line({"write error", done.error != 0 ? done.error : ENOSPC}, false));
  return 1;
}

}  // namespace dirarad

namespace dirarad {

namespace {

constexpr std::size_t kHeldMessages = 16 * 1024;

}  // namespace

void StandardErrorLines::add(std::uint64_t number) {
  // The largest 64-bit number has 20 digits, so to_chars always has room here.
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  held_.append(digits.data(), end);
}

void StandardErrorLines::end_line() {
  held_ += '\n';
  // Tested only at a line's end, so this flush never cuts a line in two.
  if (held_.size() >= kHeldMessages) flush();
}

void StandardErrorLines::flush() {
  write_standard_error(held_);
  held_.clear();
}

}  // namespace dirarad
