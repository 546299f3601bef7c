#include "linux_mode/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "linux_mode/host_failure.h"
#include "linux_mode/path_walk.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/host_io.h"

namespace dirarad {

InputFile::InputFile(std::string name) : name_(std::move(name)) {
  if (name_ == kStandardInputName) {
    fd_ = descriptor_from_start(STDIN_FILENO, name_);
    return;
  }
  const WalkedPath walked = walk_path(name_);
  if (walked.kind == WalkedPath::Kind::kDescriptor) {
    fd_ = walked.descriptor;
    return;
  }
  if (walked.kind == WalkedPath::Kind::kFile && !walked.exists) throw HostFailure{name_, ENOENT};
  // A descriptor link of the proc file system is opened by its name; any
  // other last part was looked at as no link, and must still be none.
  const int flags = walked.kind == WalkedPath::Kind::kProcLink ? O_RDONLY : O_RDONLY | O_NOFOLLOW;
  opened_ = HeldFd(host::openat(walked.directory.get(), walked.base.c_str(), flags, 0));
  if (!opened_.held()) throw HostFailure{name_, errno};
  fd_ = opened_.get();
}

std::size_t InputFile::read(std::span<unsigned char> into) {
  const ssize_t n = host::read_some(fd_, into);
  if (n < 0) throw HostFailure{name_, errno};
  return static_cast<std::size_t>(n);
}

}  // namespace dirarad
