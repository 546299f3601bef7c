// The host's standard output as DOS handle 1 and direct console output
// reach it. Bytes are gathered and written in large writes unless standard
// output is a terminal; either way they reach the host in order, and all of
// them before the program exits.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dirarad {

class HostOutput {
 public:
  explicit HostOutput(int fd);
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;
  ~HostOutput();

  // Never fails: a host that refuses the bytes loses them, as a failing
  // DOS device would.
  void write(std::span<const unsigned char> bytes);
  void flush();
  bool is_terminal() const { return terminal_; }
  int fd() const { return fd_; }

 private:
  void write_to_host(std::span<const unsigned char> bytes);

  int fd_;
  bool terminal_;
  std::vector<unsigned char> gathered_;
};

}  // namespace dirarad
