/*
 * Writes the program's closing hints and its version line straight to the standard descriptors,
 * and chooses the exit status. leave_the_host prints the hints that the run's flags call for
 * before it returns the status.
 */
#include "platform/front_door.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace dirarad {

namespace {

constexpr std::string_view kVersionLine = "dirarad " DIRARAD_VERSION "\r\n";
constexpr std::string_view kLineFeedHint =
    "dirarad: a bare LF is part of a tagline here: convert the line ends first, see dirarad(1)\n";
constexpr std::string_view kUtf8Hint =
    "dirarad: the input looks like UTF-8; VARO.TAG holds code page 437 bytes, see dirarad(1)\n";

// As much as the host takes; what it refuses is lost.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing ends the loop as an error does; going on could spin for ever.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool exit_status_asked() {
  const char* value = std::getenv("DIRARAD_EXIT_STATUS");
  // A variable set to the empty string counts as not set.
  return value != nullptr && *value != '\0';
}

}  // namespace

int leave_the_host(const RunEnd& end) {
  if (end.bare_line_feeds) write_all(STDERR_FILENO, kLineFeedHint);
  if (end.utf8) write_all(STDERR_FILENO, kUtf8Hint);
  // Without the variable, a reported error leaves the return code as it is.
  if (end.reported_error && exit_status_asked()) return *end.reported_error;
  return end.return_code;
}

void write_version_line() { write_all(STDOUT_FILENO, kVersionLine); }

}  // namespace dirarad
