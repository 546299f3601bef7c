// The host's standard output as DOS handle 1 and direct console output
// reach it. Bytes are gathered and written in large writes unless standard
// output is a terminal; either way they reach the host in order, and all of
// them before the program exits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "platform/dos.h"

namespace dirarad {

class HostOutput {
 public:
  static constexpr std::size_t kCapacity = 256 * 1024;

  explicit HostOutput(int fd);
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;
  ~HostOutput();

  // Never fails: a host that refuses the bytes loses them, as a failing
  // DOS device would.
  void write(std::span<const unsigned char> bytes);
  void flush();

  // The window that a one-byte DOS write fills without a call; none on a
  // terminal, whose bytes are written at once.
  OutputGather* gather() { return gathering_ ? &window_ : nullptr; }
  // How many bytes are held, and giving up those from a mark on.
  std::size_t held() const { return static_cast<std::size_t>(window_.next - buffer_.get()); }
  void drop_from(std::size_t mark) { window_.next = buffer_.get() + mark; }
  // From now on every byte is written at once: standard output has turned
  // out to be a file that is also written or read another way.
  void stop_gathering();
  // Called before held bytes go to the host, so that what must reach the
  // host before them can.
  void set_before_flush(std::function<void()> hook) { before_flush_ = std::move(hook); }

  bool is_terminal() const { return terminal_; }
  int fd() const { return fd_; }

 private:
  void write_to_host(std::span<const unsigned char> bytes);

  int fd_;
  bool terminal_;
  bool gathering_;
  std::unique_ptr<unsigned char[]> buffer_;
  OutputGather window_;
  std::function<void()> before_flush_;
};

}  // namespace dirarad
