#include "app/front_door.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "dos/bytes_of.h"
#include "platform/host_output.h"

namespace dirarad {

namespace {

constexpr std::string_view kVersionLine = "dirarad " DIRARAD_VERSION "\r\n";
constexpr std::string_view kLineFeedHint =
    "dirarad: a bare LF is part of a tagline here: convert the line ends first, see dirarad(1)\n";
constexpr std::string_view kUtf8Hint =
    "dirarad: the input looks like UTF-8; VARO.TAG holds code page 437 bytes, see dirarad(1)\n";

bool exit_status_asked() {
  const char* value = std::getenv("DIRARAD_EXIT_STATUS");
  return value != nullptr && *value != '\0';
}

}  // namespace

int leave_the_host(const RunEnd& end) {
  if (end.bare_line_feeds || end.utf8) {
    HostOutput errors(STDERR_FILENO);
    if (end.bare_line_feeds) errors.write(bytes_of(kLineFeedHint));
    if (end.utf8) errors.write(bytes_of(kUtf8Hint));
  }
  if (end.reported_error && exit_status_asked()) return *end.reported_error;
  return end.return_code;
}

// The line takes no buffer: it goes out as one write.
void write_version_line() {
  HostOutput(STDOUT_FILENO, HostOutput::Clock::now, HostOutput::Buffer::kWhenTaken)
      .write(bytes_of(kVersionLine));
}

}  // namespace dirarad
