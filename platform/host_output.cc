#include "platform/host_output.h"

#include <cerrno>
#include <unistd.h>

namespace dirarad {

namespace {

constexpr std::size_t kGatherSize = 64 * 1024;

}  // namespace

HostOutput::HostOutput(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {
  if (!terminal_) gathered_.reserve(kGatherSize);
}

HostOutput::~HostOutput() { flush(); }

void HostOutput::write(std::span<const unsigned char> bytes) {
  if (terminal_) {
    write_to_host(bytes);
    return;
  }
  if (gathered_.size() + bytes.size() > kGatherSize) flush();
  if (bytes.size() >= kGatherSize) {
    write_to_host(bytes);
    return;
  }
  gathered_.insert(gathered_.end(), bytes.begin(), bytes.end());
}

void HostOutput::flush() {
  if (gathered_.empty()) return;
  write_to_host(gathered_);
  gathered_.clear();
}

void HostOutput::write_to_host(std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A closed pipe, a full disk or a vanished terminal: the text is lost
    // and the run goes on.
    if (n <= 0) return;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

}  // namespace dirarad
