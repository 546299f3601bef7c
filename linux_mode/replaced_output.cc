#include "linux_mode/replaced_output.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/tag_record.h"
#include "dos/ascii_case.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint64_t kStartWritingEvery = 8 * 1024 * 1024;
constexpr int kMostLinks = 40;
constexpr std::size_t kLongestBase = 200;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path its links lead to; a dangling link's target is where the file
// will be made.
std::string followed_links(const std::string& name) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat status;
    if (host::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      throw HostFailure{name, errno};
    }
    if (!S_ISLNK(status.st_mode)) return path;
    if (links == kMostLinks) throw HostFailure{name, ELOOP};
    std::array<char, PATH_MAX> link;
    const ssize_t n = host::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) throw HostFailure{name, errno};
    std::string next(link.data(), static_cast<std::size_t>(n));
    if (next.front() != '/') next = directory_of(path) + "/" + next;
    path = std::move(next);
  }
}

mode_t new_file_mode() {
  const mode_t mask = host::umask(0);
  host::umask(mask);
  return 0666 & ~mask;
}

// An unnamed file in the temporary directory, gone once it is closed.
int unnamed_temporary_file(const std::string& name) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string directory = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const int fd = host::open(directory.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) return fd;
  std::string pattern = directory + "/.dirarad.XXXXXX";
  const int named = host::mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) throw HostFailure{name, errno};
  (void)host::unlink(pattern.c_str());
  return named;
}

}  // namespace

std::string default_output_name() {
  DIR* directory = host::opendir(".");
  if (directory == nullptr) return std::string(kTagFileName);
  std::string found;
  while (const dirent* entry = host::readdir(directory)) {
    const std::string_view entry_name = entry->d_name;
    if (!equal_ignoring_ascii_case(entry_name, kTagFileName)) continue;
    if (entry_name == kTagFileName || found.empty() || entry_name < found) {
      found = entry_name;
    }
    if (found == kTagFileName) break;
  }
  host::closedir(directory);
  return found.empty() ? std::string(kTagFileName) : found;
}

ReplacedOutput::ReplacedOutput(std::string name) : name_(std::move(name)) {
  buffer_.reserve(kBufferSize);
  if (name_ == kStandardOutputName) {
    descriptor_from_start(STDOUT_FILENO, name_);
    gathered_ = true;
    fd_ = unnamed_temporary_file(name_);
    return;
  }
  // A link made where none was found is followed in turn (once), so that
  // the rename never takes a link's place.
  struct stat status;
  bool exists = false;
  for (int tries = 0;; ++tries) {
    target_ = followed_links(name_);
    exists = host::lstat(target_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) throw HostFailure{name_, errno};
    if (!exists || !S_ISLNK(status.st_mode)) break;
    if (tries == 1) throw HostFailure{name_, ELOOP};
  }
  directory_ = directory_of(target_);
  if (exists && S_ISDIR(status.st_mode)) throw HostFailure{name_, EISDIR};
  if (exists && host::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    throw HostFailure{name_, errno};
  }
  if (exists && !S_ISREG(status.st_mode)) {
    gathered_ = true;
    fd_ = unnamed_temporary_file(name_);
    return;
  }
  // The new file's name, ".NAME.XXXXXX", is kept within a name's longest.
  // A failure to make it names the directory, where the new file is made:
  // the output itself may well be writable.
  const std::string cannot_create = "cannot create a file in " + directory_;
  std::string pattern = directory_ + "/." + base_of(target_).substr(0, kLongestBase) + ".XXXXXX";
  if (pattern.size() > PATH_MAX) throw HostFailure{cannot_create, ENAMETOOLONG};
  {
    const SignalsHeldBack held;
    fd_ = host::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw HostFailure{cannot_create, errno};
    note_file_to_remove(pattern);
    new_file_ = std::move(pattern);
  }
  // The object is not made until the constructor ends, so no destructor
  // would remove the new file.
  try {
    if (exists) {
      // The owner first: a change of owner clears the set-user-ID bits.
      // Where the host refuses it (another user's file), the new file is
      // the user's own, in the old file's group where the user may set it.
      if (host::fchown(fd_, status.st_uid, status.st_gid) != 0) {
        (void)host::fchown(fd_, static_cast<uid_t>(-1), status.st_gid);
      }
      if (host::fchmod(fd_, status.st_mode & 07777) != 0) throw HostFailure{name_, errno};
    } else if (host::fchmod(fd_, new_file_mode()) != 0) {
      throw HostFailure{name_, errno};
    }
  } catch (...) {
    discard();
    throw;
  }
}

ReplacedOutput::~ReplacedOutput() { discard(); }

void ReplacedOutput::discard() {
  if (fd_ >= 0) host::close(fd_);
  fd_ = -1;
  if (!committed_ && !new_file_.empty()) {
    const SignalsHeldBack held;
    (void)host::unlink(new_file_.c_str());
    note_no_file_to_remove();
    new_file_.clear();
  }
}

bool ReplacedOutput::is_terminal() const {
  if (name_ == kStandardOutputName) return host::is_terminal(STDOUT_FILENO);
  if (!gathered_) return false;
  struct stat status;
  if (host::stat(target_.c_str(), &status) != 0) throw HostFailure{name_, errno};
  if (!S_ISCHR(status.st_mode)) return false;
  // Only a character device can be a terminal. It is opened without
  // waiting and closed again at once: the copy opens it as it opens any
  // output that is not a regular file.
  const int fd = host::open(target_.c_str(), O_WRONLY | O_NONBLOCK, 0);
  if (fd < 0) throw HostFailure{name_, errno};
  const bool terminal = host::is_terminal(fd);
  host::close(fd);
  return terminal;
}

void ReplacedOutput::write(std::span<const unsigned char> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void ReplacedOutput::flush() {
  const host::Transfer done = host::write_all(fd_, buffer_);
  if (done.count < buffer_.size()) throw HostFailure{name_, done.error != 0 ? done.error : ENOSPC};
  written_ += buffer_.size();
  buffer_.clear();
  // The disk is set writing as the records come, so that the flush at the
  // end has little left to wait for.
  if (!gathered_ && written_ - started_writing_ >= kStartWritingEvery) {
    (void)host::sync_file_range(fd_, static_cast<off_t>(started_writing_),
                                static_cast<off_t>(written_ - started_writing_),
                                SYNC_FILE_RANGE_WRITE);
    started_writing_ = written_;
  }
}

void ReplacedOutput::commit() {
  flush();
  if (gathered_) {
    copy_to_output();
    // Every record is in the output: the run has succeeded.
    note_run_succeeded();
    committed_ = true;
    return;
  }
  if (host::fsync(fd_) != 0) throw HostFailure{name_, errno};
  {
    const SignalsHeldBack held;
    if (host::rename(new_file_.c_str(), target_.c_str()) != 0) throw HostFailure{name_, errno};
    // Renamed, the run has succeeded, before any signal can say otherwise.
    note_run_succeeded();
    note_no_file_to_remove();
    committed_ = true;
  }
  // The directory's flush is the last care.
  const int directory = host::open(directory_.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (directory >= 0) {
    (void)host::fsync(directory);
    host::close(directory);
  }
}

void ReplacedOutput::copy_to_output() {
  const bool to_standard_output = name_ == kStandardOutputName;
  const int out = to_standard_output ? STDOUT_FILENO : host::open(target_.c_str(), O_WRONLY, 0);
  if (out < 0) throw HostFailure{name_, errno};
  std::vector<unsigned char> block(kBufferSize);
  std::uint64_t offset = 0;
  int error = 0;
  for (;;) {
    const ssize_t n = host::read_some_at(fd_, block, offset);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    const auto size = static_cast<std::size_t>(n);
    const host::Transfer done = host::write_all(out, {block.data(), size});
    if (done.count < size) {
      error = done.error != 0 ? done.error : ENOSPC;
      break;
    }
    offset += size;
  }
  if (!to_standard_output) host::close(out);
  if (error == EPIPE) throw ClosedPipe{};
  if (error != 0) throw HostFailure{name_, error};
}

}  // namespace dirarad
