#include "linux_mode/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "linux_mode/host_failure.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/host_io.h"

namespace dirarad {

InputFile::InputFile(std::string name) : name_(std::move(name)) {
  if (name_ == kStandardInputName) {
    fd_ = descriptor_from_start(STDIN_FILENO, name_);
    return;
  }
  fd_ = host::open(name_.c_str(), O_RDONLY, 0);
  if (fd_ < 0) throw HostFailure{name_, errno};
  opened_ = true;
}

InputFile::~InputFile() {
  if (opened_) host::close(fd_);
}

std::size_t InputFile::read(std::span<unsigned char> into) {
  const ssize_t n = host::read_some(fd_, into);
  if (n < 0) throw HostFailure{name_, errno};
  return static_cast<std::size_t>(n);
}

}  // namespace dirarad
