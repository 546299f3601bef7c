#include "platform/host_output.h"

#include <cerrno>
#include <poll.h>
#include <cstring>
#include <unistd.h>

namespace dirarad {

HostOutput::HostOutput(int fd) : fd_(fd), terminal_(isatty(fd) == 1), gathering_(!terminal_) {
  if (!gathering_) return;
  buffer_ = std::make_unique<unsigned char[]>(kCapacity);
  window_.next = buffer_.get();
  window_.end = buffer_.get() + kCapacity;
}

HostOutput::~HostOutput() { flush(); }

void HostOutput::stop_gathering() {
  if (!gathering_) return;
  flush();
  gathering_ = false;
  window_.end = window_.next;  // no room: every byte comes through write
}

void HostOutput::write(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return;
  if (!gathering_) {
    write_to_host(bytes);
    return;
  }
  if (bytes.size() > static_cast<std::size_t>(window_.end - window_.next)) {
    flush();
    if (bytes.size() >= kCapacity) {
      write_to_host(bytes);
      return;
    }
  }
  std::memcpy(window_.next, bytes.data(), bytes.size());
  window_.next += bytes.size();
}

void HostOutput::flush() {
  if (held() == 0) return;
  if (before_flush_) before_flush_();
  write_to_host({buffer_.get(), held()});
  window_.next = buffer_.get();
}

void HostOutput::write_to_host(std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by another program is waited for.
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      return;
    }
    // A closed pipe, a full disk or a vanished terminal: the text is lost
    // and the run goes on.
    if (n <= 0) return;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

}  // namespace dirarad
