// An fd that the Linux mode opened itself, closed when it goes.
#pragma once

#include <utility>

#include "platform/host/host_io.h"

namespace dirarad {

class HeldFd {
 public:
  HeldFd() = default;
  explicit HeldFd(int fd) : fd_(fd) {}
  HeldFd(HeldFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFd& operator=(HeldFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  ~HeldFd() { reset(); }

  int get() const { return fd_; }
  bool held() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) host::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace dirarad
