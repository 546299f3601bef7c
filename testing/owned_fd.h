// An fd that a test holds and that is closed when the holder goes, also
// when the test throws: so that no test leaves fds open behind it.
#pragma once

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace dirarad::testing {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }  // -1 when none is held
  // Closes the fd held, and holds fd instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct OwnedPipe {
  OwnedFd read;
  OwnedFd write;
};

// A pipe whose ends pass to no program the test runs.
inline OwnedPipe owned_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace dirarad::testing
