/*
 * Stands a layer of wrappers between the program and the host's calls, so that a test can make a
 * chosen call fail with a chosen errno. A wrapper that can fail first asks strikes(), through the
 * active HostFaults, whether this call is to be struck; if so it returns that call's own failure
 * value, and otherwise it passes the call to library(). strikes() numbers the calls, decides by
 * the fault's settings and keeps a record of what it struck, which struck() hands out afterwards.
 * The hooks before_read, after_write and poll_limit let the test play the terminal around these
 * calls. One HostFaults may exist at a time, and it must outlive whatever calls the wrappers.
 */
#include "testing/host_faults.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <unistd.h>

namespace dirarad::testing {

namespace {

// The wrappers are plain functions reached through a table and get no object, so they find theirs
// here. It is null outside a HostFaults' life, and struck() uses it unchecked.
HostFaults* active = nullptr;

const HostCalls& library() { return library_calls(); }

// When this returns true, errno already holds the fault's error, so the wrapper must return at
// once or save errno first. Calls without an fd leave it at -1, which records an empty file name.
bool struck(HostCall call, int fd = -1, off_t offset = 0, std::string_view bytes = {}) {
  return active->strikes(call, fd, static_cast<std::uint64_t>(offset), bytes);
}

std::string_view bytes_of(const void* from, size_t size) {
  return {static_cast<const char*>(from), size};
}

int open_call(const char* path, int flags, mode_t mode) {
  if (struck(HostCall::open)) return -1;
  return library().open(path, flags, mode);
}

// The host gives the fd up even when its close fails.
int close_call(int fd) {
  // The fault is decided before the real close, because the record reads the fd's path while it is
  // still open. The real close may change errno, so the fault's value is kept and put back.
  const bool fails = struck(HostCall::close, fd);
  const int error = errno;
  const int result = library().close(fd);
  if (!fails) return result;
  errno = error;
  return -1;
}

ssize_t read_call(int fd, void* into, size_t size) {
  // The hook runs before the fault is decided, so a read about to be struck still has its input
  // typed.
  if (active->before_read) active->before_read(fd, size);
  if (struck(HostCall::read, fd)) return -1;
  return library().read(fd, into, size);
}

ssize_t write_call(int fd, const void* from, size_t size) {
  if (struck(HostCall::write, fd, 0, bytes_of(from, size))) return -1;
  const ssize_t taken = library().write(fd, from, size);
  // Only the bytes the host took are passed on: of 10 offered and 3 taken, the hook sees 3. A
  // struck write never gets here. The hook may make calls of its own, so errno is restored after
  // it.
  if (taken > 0 && active->after_write) {
    const int error = errno;
    active->after_write(fd, bytes_of(from, static_cast<size_t>(taken)));
    errno = error;
  }
  return taken;
}

ssize_t pread_call(int fd, void* into, size_t size, off_t offset) {
  if (struck(HostCall::pread, fd, offset)) return -1;
  return library().pread(fd, into, size, offset);
}

ssize_t pwrite_call(int fd, const void* from, size_t size, off_t offset) {
  if (struck(HostCall::pwrite, fd, offset, bytes_of(from, size))) return -1;
  return library().pwrite(fd, from, size, offset);
}

off_t lseek_call(int fd, off_t offset, int whence) {
  if (struck(HostCall::lseek, fd)) return -1;
  return library().lseek(fd, offset, whence);
}

int ftruncate_call(int fd, off_t length) {
  if (struck(HostCall::ftruncate, fd)) return -1;
  return library().ftruncate(fd, length);
}

int fstat_call(int fd, struct stat* status) {
  if (struck(HostCall::fstat, fd)) return -1;
  return library().fstat(fd, status);
}

int stat_call(const char* path, struct stat* status) {
  if (struck(HostCall::stat)) return -1;
  return library().stat(path, status);
}

int lstat_call(const char* path, struct stat* status) {
  if (struck(HostCall::lstat)) return -1;
  return library().lstat(path, status);
}

int fstatvfs_call(int fd, struct statvfs* room) {
  if (struck(HostCall::fstatvfs, fd)) return -1;
  return library().fstatvfs(fd, room);
}

int flock_call(int fd, int operation) {
  if (struck(HostCall::flock, fd)) return -1;
  return library().flock(fd, operation);
}

int fcntl_call(int fd, int command, int argument) {
  if (struck(HostCall::fcntl, fd)) return -1;
  return library().fcntl(fd, command, argument);
}

int poll_call(pollfd* fds, nfds_t count, int timeout_ms) {
  const int fd = count > 0 ? fds[0].fd : -1;
  if (struck(HostCall::poll, fd)) return -1;
  // A poll that does not wait has nothing to shorten. Otherwise the hook sees the first fd and the
  // limit, negative for an endless wait, and its answer replaces the limit.
  if (timeout_ms != 0 && active->poll_limit) timeout_ms = active->poll_limit(fd, timeout_ms);
  return library().poll(fds, count, timeout_ms);
}

int isatty_call(int fd) {
  // isatty reports failure as 0, so a struck call reads as "not a terminal".
  if (struck(HostCall::isatty, fd)) return 0;
  return library().isatty(fd);
}

DIR* opendir_call(const char* path) {
  if (struck(HostCall::opendir)) return nullptr;
  return library().opendir(path);
}

dirent* readdir_call(DIR* directory) {
  // Null also means the end of the directory; only the errno set by the strike tells the two
  // apart.
  if (struck(HostCall::readdir)) return nullptr;
  return library().readdir(directory);
}

int closedir_call(DIR* directory) {
  // The real closedir still runs, so a struck close leaves no fd open that the run would be blamed
  // for.
  const bool fails = struck(HostCall::closedir);
  const int error = errno;
  const int result = library().closedir(directory);
  if (!fails) return result;
  errno = error;
  return -1;
}

char* getcwd_call(char* buffer, size_t size) {
  if (struck(HostCall::getcwd)) return nullptr;
  return library().getcwd(buffer, size);
}

int ioctl_call(int fd, unsigned long request, void* argument) {
  if (struck(HostCall::ioctl, fd)) return -1;
  return library().ioctl(fd, request, argument);
}

int tcgetattr_call(int fd, termios* modes) {
  if (struck(HostCall::tcgetattr, fd)) return -1;
  return library().tcgetattr(fd, modes);
}

int tcsetattr_call(int fd, int when, const termios* modes) {
  if (struck(HostCall::tcsetattr, fd)) return -1;
  return library().tcsetattr(fd, when, modes);
}

int tcflush_call(int fd, int queue) {
  if (struck(HostCall::tcflush, fd)) return -1;
  return library().tcflush(fd, queue);
}

pid_t tcgetpgrp_call(int fd) {
  if (struck(HostCall::tcgetpgrp, fd)) return -1;
  return library().tcgetpgrp(fd);
}

int ttyname_r_call(int fd, char* name, size_t size) {
  if (struck(HostCall::ttyname_r, fd)) return -1;
  return library().ttyname_r(fd, name, size);
}

int sigaction_call(int signal, const struct sigaction* action, struct sigaction* kept) {
  if (struck(HostCall::sigaction)) return -1;
  return library().sigaction(signal, action, kept);
}

int sigprocmask_call(int how, const sigset_t* set, sigset_t* kept) {
  if (struck(HostCall::sigprocmask)) return -1;
  return library().sigprocmask(how, set, kept);
}

locale_t newlocale_call(int categories, const char* name, locale_t base) {
  if (struck(HostCall::newlocale)) return static_cast<locale_t>(nullptr);
  return library().newlocale(categories, name, base);
}

int mkostemp_call(char* pattern, int flags) {
  if (struck(HostCall::mkostemp)) return -1;
  return library().mkostemp(pattern, flags);
}

int faccessat_call(int directory, const char* path, int mode, int flags) {
  if (struck(HostCall::faccessat)) return -1;
  return library().faccessat(directory, path, mode, flags);
}

int fchmod_call(int fd, mode_t mode) {
  if (struck(HostCall::fchmod, fd)) return -1;
  return library().fchmod(fd, mode);
}

int fchown_call(int fd, uid_t owner, gid_t group) {
  if (struck(HostCall::fchown, fd)) return -1;
  return library().fchown(fd, owner, group);
}

int fsync_call(int fd) {
  if (struck(HostCall::fsync, fd)) return -1;
  return library().fsync(fd);
}

int sync_file_range_call(int fd, off_t offset, off_t size, unsigned int flags) {
  if (struck(HostCall::sync_file_range, fd, offset)) return -1;
  return library().sync_file_range(fd, offset, size, flags);
}

int unlink_call(const char* path) {
  if (struck(HostCall::unlink)) return -1;
  return library().unlink(path);
}

int openat_call(int directory, const char* path, int flags, mode_t mode) {
  // The calls relative to a directory record that directory's fd, so the struck call's file is the
  // directory, not the path. AT_FDCWD is negative and gives an empty name.
  if (struck(HostCall::openat, directory)) return -1;
  return library().openat(directory, path, flags, mode);
}

int fstatat_call(int directory, const char* path, struct stat* status, int flags) {
  if (struck(HostCall::fstatat, directory)) return -1;
  return library().fstatat(directory, path, status, flags);
}

ssize_t readlinkat_call(int directory, const char* path, char* into, size_t size) {
  if (struck(HostCall::readlinkat, directory)) return -1;
  return library().readlinkat(directory, path, into, size);
}

int fstatfs_call(int fd, struct statfs* room) {
  if (struck(HostCall::fstatfs, fd)) return -1;
  return library().fstatfs(fd, room);
}

int renameat_call(int from_directory, const char* from, int to_directory, const char* to) {
  if (struck(HostCall::renameat, from_directory)) return -1;
  return library().renameat(from_directory, from, to_directory, to);
}

int unlinkat_call(int directory, const char* path, int flags) {
  if (struck(HostCall::unlinkat, directory)) return -1;
  return library().unlinkat(directory, path, flags);
}

iconv_t iconv_open_call(const char* to, const char* from) {
  // iconv_open fails with the value -1 cast to its handle type, not with null.
  if (struck(HostCall::iconv_open))
    return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  return library().iconv_open(to, from);
}

size_t iconv_call(iconv_t conversion, char** in, size_t* in_left, char** out, size_t* out_left) {
  if (struck(HostCall::iconv)) return static_cast<size_t>(-1);
  return library().iconv(conversion, in, in_left, out, out_left);
}

// The conversion is given up even when its close fails.
int iconv_close_call(iconv_t conversion) {
  const bool fails = struck(HostCall::iconv_close);
  const int error = errno;
  const int result = library().iconv_close(conversion);
  if (!fails) return result;
  errno = error;
  return -1;
}

// This call and the three after it have no failure to report, so they pass straight through and
// take no number in the count.
pid_t getpgrp_call() { return library().getpgrp(); }

uid_t geteuid_call() { return library().geteuid(); }

mode_t umask_call(mode_t mask) { return library().umask(mask); }

void freelocale_call(locale_t locale) { library().freelocale(locale); }

// For the name close the macro yields ".close = close_call,". A name added to the list therefore
// needs a wrapper of that form, and the list must keep the order of the table's members.
const HostCalls kFailingCalls{
#define DIRARAD_FAILING_CALL(name, type) .name = name##_call,
    DIRARAD_HOST_CALLS(DIRARAD_FAILING_CALL)
#undef DIRARAD_FAILING_CALL
};

bool is_transfer(HostCall call) {
  return call == HostCall::read || call == HostCall::write || call == HostCall::pread ||
         call == HostCall::pwrite;
}

// Calls readlink directly, not through the table, so it is neither counted nor struck. readlink
// adds no terminator, hence the explicit length.
std::string target_of(int fd) {
  if (fd < 0) return {};
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string_view to_string(HostCall call) {
  switch (call) {
#define DIRARAD_HOST_CALL_NAME(name, type) \
  case HostCall::name:                     \
    return #name;
    DIRARAD_HOST_CALLS(DIRARAD_HOST_CALL_NAME)
#undef DIRARAD_HOST_CALL_NAME
  }
  return "unknown call";
}

// A refused second object never runs its destructor, so active stays with the first.
HostFaults::HostFaults(HostFault fault) : fault_(fault), in_place_(kFailingCalls) {
  if (active != nullptr) throw std::logic_error("host faults are already in place");
  active = this;
}

// A wrapper called after this would go through a null pointer, so users of the table must be gone
// first, as LinuxDos is by its inner scope in run_child.
HostFaults::~HostFaults() { active = nullptr; }

// Whether a call was the last of its kind is known only by the counts at the time of asking. If
// the third write was struck and five were made, 3 is not 5 and the answer is false; it is true
// while no write has followed.
std::vector<StruckCall> HostFaults::struck() const {
  std::vector<StruckCall> calls = struck_;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    calls[i].last_of_its_kind = places_[i] == of_kind_[static_cast<std::size_t>(calls[i].call)];
  }
  return calls;
}

bool HostFaults::strikes(HostCall call, int fd, std::uint64_t offset, std::string_view bytes) {
  const auto kind = static_cast<std::size_t>(call);
  if (of_kind_.size() <= kind) of_kind_.resize(kind + 1);
  ++of_kind_[kind];
  // EAGAIN strikes transfers alone, and calls it cannot strike get no number. For open, read,
  // fstat, write, the read is 1 and the write 2 under EAGAIN; under EIO they are 2 and 4.
  const bool applies = fault_.error != EAGAIN || is_transfer(call);
  if (!applies) return false;
  ++calls_;
  const bool broken = std::find(broken_.begin(), broken_.end(), call) != broken_.end();
  // With at 3 and the third call a write, that write fails; if the fault is persistent, every
  // later write fails too, while other kinds go on working.
  if (calls_ != fault_.at && !broken) return false;
  if (fault_.persistent && !broken) broken_.push_back(call);
  // The bytes are copied because the view points into the caller's buffer. places_ grows in step
  // with struck_, as struck() pairs them by index.
  struck_.push_back({call, fd, target_of(fd), offset, std::string(bytes), false});
  places_.push_back(of_kind_[kind]);
  // Set last, since reading the fd's path above can change errno.
  errno = fault_.error;
  return true;
}

}  // namespace dirarad::testing
