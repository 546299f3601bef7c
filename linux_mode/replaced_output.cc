#include "linux_mode/replaced_output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "convert/tag_record.h"
#include "dos/ascii_case.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/path_walk.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint64_t kStartWritingEvery = 8 * 1024 * 1024;
// ".NAME." before the six letters that make the new file's name unique.
constexpr std::size_t kNewFileLetters = 6;
constexpr std::size_t kNewFileAdded = 2 + kNewFileLetters;
constexpr int kMostNewFileTries = 100;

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

// Letters and digits that differ from call to call and from run to run;
// the new file is made only where no file has its name, so they need not
// be secret.
std::string unique_letters() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state =
      static_cast<std::uint64_t>(getpid()) << 32 ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  state += 0x9e3779b97f4a7c15u;
  std::uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
  mixed ^= mixed >> 31;
  std::string letters;
  for (std::size_t i = 0; i < kNewFileLetters; ++i, mixed /= kLetters.size()) {
    letters += kLetters[mixed % kLetters.size()];
  }
  return letters;
}

// The longest name the directory takes; the host's usual one where it
// does not say.
std::size_t longest_name_in(int directory) {
  struct statvfs room;
  if (host::fstatvfs(directory, &room) == 0 && room.f_namemax > 0) return room.f_namemax;
  return NAME_MAX;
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
    gather_for_descriptor(descriptor_from_start(STDOUT_FILENO, name_));
    return;
  }
  WalkedPath walked = walk_path(name_);
  if (walked.kind == WalkedPath::Kind::kDescriptor) {
    gather_for_descriptor(walked.descriptor);
    return;
  }
  // Another process's descriptor, or one whose text names no path.
  if (walked.kind == WalkedPath::Kind::kProcLink) {
    gather_for_opened(walked.directory, walked.base, 0);
    return;
  }
  if (walked.directory_missing) {
    throw HostFailure{"cannot create a file in " + walked.directory_text, ENOENT};
  }
  if (walked.exists) {
    if (S_ISDIR(walked.status.st_mode)) throw HostFailure{name_, EISDIR};
    if (host::faccessat(walked.directory.get(), walked.base.c_str(), W_OK, AT_EACCESS) != 0) {
      throw HostFailure{name_, errno};
    }
    if (!S_ISREG(walked.status.st_mode)) {
      gather_for_opened(walked.directory, walked.base, O_NOFOLLOW);
      return;
    }
  }
  directory_ = std::move(walked.directory);
  directory_text_ = std::move(walked.directory_text);
  base_ = std::move(walked.base);
  make_new_file(walked.exists ? &walked.status : nullptr);
}

ReplacedOutput::~ReplacedOutput() { discard(); }

void ReplacedOutput::gather_for(int fd) {
  out_ = fd;
  terminal_ = host::is_terminal(fd);
  gathered_ = true;
  records_ = HeldFd(unnamed_temporary_file(name_));
}

void ReplacedOutput::gather_for_descriptor(int fd) {
  const int flags = host::fcntl(fd, F_GETFL, 0);
  if (flags < 0) throw HostFailure{name_, errno};
  if ((flags & O_ACCMODE) == O_RDONLY) throw HostFailure{name_, EBADF};
  gather_for(fd);
}

void ReplacedOutput::gather_for_opened(const HeldFd& directory, const std::string& base,
                                       int flags) {
  opened_out_ =
      HeldFd(host::openat(directory.get(), base.c_str(), O_WRONLY | O_NONBLOCK | flags, 0));
  if (!opened_out_.held()) throw HostFailure{name_, errno};
  // Open, it is written as any output is, waiting for room.
  const int status = host::fcntl(opened_out_.get(), F_GETFL, 0);
  if (status < 0 || host::fcntl(opened_out_.get(), F_SETFL, status & ~O_NONBLOCK) < 0) {
    throw HostFailure{name_, errno};
  }
  gather_for(opened_out_.get());
}

void ReplacedOutput::make_new_file(const struct stat* old) {
  // The new file's name, ".NAME.XXXXXX", is kept within the directory's
  // longest. A failure to make it names the directory, where the new file
  // is made: the output itself may well be writable.
  const std::string cannot_create = "cannot create a file in " + directory_text_;
  const std::size_t longest = longest_name_in(directory_.get());
  const std::string kept = base_.substr(
      0, longest > kNewFileAdded ? std::min(base_.size(), longest - kNewFileAdded) : 0);
  const std::string in_directory =
      directory_text_.ends_with('/') ? directory_text_ : directory_text_ + "/";
  for (int tries = 1;; ++tries) {
    std::string candidate = "." + kept + "." + unique_letters();
    const std::string path = in_directory + candidate;
    if (path.size() > PATH_MAX) throw HostFailure{cannot_create, ENAMETOOLONG};
    const SignalsHeldBack held;
    const int fd = host::openat(directory_.get(), candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST && tries < kMostNewFileTries) continue;
      throw HostFailure{cannot_create, errno};
    }
    records_ = HeldFd(fd);
    note_file_to_remove(path);
    new_file_ = std::move(candidate);
    break;
  }
  // The object is not made until the constructor ends, so no destructor
  // would remove the new file.
  try {
    if (old != nullptr) {
      // The owner first: a change of owner clears the set-user-ID bits.
      // Where the host refuses it (another user's file), the new file is
      // the user's own, in the old file's group where the user may set it.
      if (host::fchown(records_.get(), old->st_uid, old->st_gid) != 0) {
        (void)host::fchown(records_.get(), static_cast<uid_t>(-1), old->st_gid);
      }
      if (host::fchmod(records_.get(), old->st_mode & 07777) != 0) {
        throw HostFailure{name_, errno};
      }
    } else if (host::fchmod(records_.get(), new_file_mode()) != 0) {
      throw HostFailure{name_, errno};
    }
  } catch (...) {
    discard();
    throw;
  }
}

void ReplacedOutput::discard() {
  records_.reset();
  if (!committed_ && !new_file_.empty()) {
    const SignalsHeldBack held;
    (void)host::unlinkat(directory_.get(), new_file_.c_str(), 0);
    note_no_file_to_remove();
    new_file_.clear();
  }
}

void ReplacedOutput::write(std::span<const unsigned char> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void ReplacedOutput::flush() {
  const host::Transfer done = host::write_all(records_.get(), buffer_);
  if (done.count < buffer_.size()) throw HostFailure{name_, done.error != 0 ? done.error : ENOSPC};
  written_ += buffer_.size();
  buffer_.clear();
  // The disk is set writing as the records come, so that the flush at the
  // end has little left to wait for.
  if (!gathered_ && written_ - started_writing_ >= kStartWritingEvery) {
    (void)host::sync_file_range(records_.get(), static_cast<off_t>(started_writing_),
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
  if (host::fsync(records_.get()) != 0) throw HostFailure{name_, errno};
  {
    const SignalsHeldBack held;
    if (host::renameat(directory_.get(), new_file_.c_str(), directory_.get(), base_.c_str()) != 0) {
      throw HostFailure{name_, errno};
    }
    // Renamed, the run has succeeded, before any signal can say otherwise.
    note_run_succeeded();
    note_no_file_to_remove();
    committed_ = true;
  }
  // The directory's flush is the last care.
  const HeldFd directory(host::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY, 0));
  if (directory.held()) (void)host::fsync(directory.get());
}

void ReplacedOutput::copy_to_output() {
  std::vector<unsigned char> block(kBufferSize);
  std::uint64_t offset = 0;
  int error = 0;
  for (;;) {
    const ssize_t n = host::read_some_at(records_.get(), block, offset);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    const auto size = static_cast<std::size_t>(n);
    const host::Transfer done = host::write_all(out_, {block.data(), size});
    if (done.count < size) {
      error = done.error != 0 ? done.error : ENOSPC;
      break;
    }
    offset += size;
  }
  if (error == EPIPE) throw ClosedPipe{};
  if (error != 0) throw HostFailure{name_, error};
}

}  // namespace dirarad
