// An input of the Linux mode: a Linux path opened for reading only (never
// created), or standard input for "-". A name that leads to a descriptor
// of the run (/dev/stdin, /dev/fd/N) reads that descriptor as standard
// input is read, so "/dev/stdin" and "-" are one stream.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "linux_mode/held_fd.h"

namespace dirarad {

inline constexpr std::string_view kStandardInputName = "-";

class InputFile {
 public:
  // Raises HostFailure when the file cannot be opened, or the descriptor
  // was closed or not open when the run started.
  explicit InputFile(std::string name);

  // What the file gives next, 0 at its end; raises HostFailure.
  std::size_t read(std::span<unsigned char> into);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  HeldFd opened_;  // unless the input is a descriptor of the run's start
  int fd_ = -1;
};

}  // namespace dirarad
