/*
 * Makes host calls through the table in use and hides interruptions by signals from the callers.
 * The plain wrappers go through retried; calls that must not be repeated, or that report failure
 * in another way, are written out. Transfers are built in layers: one read or write,
 * made_when_ready around it to wait while the descriptor would block, and whole around that to go
 * on until the full size is moved. Failures come back as the call's own result with errno, or in a
 * Transfer's error.
 */
#include "platform/host/host_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <type_traits>

namespace dirarad::host {

namespace {

template <typename Result>
bool failed(Result result) {
  // The test is chosen by type at compile time: a pointer such as DIR* or locale_t fails as null,
  // a number as -1.
  if constexpr (std::is_pointer_v<Result>) {
    return result == nullptr;
  } else {
    return result == -1;
  }
}

// The call made again for as long as a signal interrupts it. errno is
// cleared first, so that a call that answers null without an error (the
// end of a directory) is told from one that failed.
template <typename Result, typename... Parameters, typename... Arguments>
Result retried(Result (*call)(Parameters...), Arguments... arguments) {
  for (;;) {
    errno = 0;
    const Result result = call(arguments...);
    // errno is looked at only after a failure, since a call that succeeds may leave anything in
    // it. Errors other than EINTR go back with errno as the call set it.
    if (!failed(result) || errno != EINTR) return result;
  }
}

// POSIX allows the two values to differ, so both are tested.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A transfer made again after each wait for its fd, until it moves bytes,
// finds the end or fails; before_wait is called before the first wait.
template <typename Transfer>
ssize_t made_when_ready(int fd, short events, Transfer transfer,
                        const std::function<void()>* before_wait) {
  for (;;) {
    const ssize_t n = transfer();
    // 0 goes back as well: for a read it is the end of the data, and waiting would not change it.
    if (n >= 0 || !would_block(errno)) return n;
    // Both a null pointer and an empty function mean that there is nothing to call.
    if (before_wait != nullptr && *before_wait) {
      (*before_wait)();
      // Another reader may take the bytes after the wait, so the loop can wait more than once;
      // clearing the pointer keeps the callback to one call.
      before_wait = nullptr;
    }
    // errno is then the one that poll left.
    if (!wait_until_ready(fd, events)) return -1;
  }
}

// A whole transfer: parts made one after another until all is moved, the
// host moves nothing more, or one fails.
template <typename Part>
Transfer whole(std::size_t size, Part part) {
  // part is told how much is already moved. Of 10 bytes, a first part of 4 makes the next call
  // part(4), which has 6 left. An empty transfer makes no call and has error 0.
  Transfer transfer;
  while (transfer.count < size) {
    const ssize_t n = part(transfer.count);
    if (n > 0) {
      transfer.count += static_cast<std::size_t>(n);
    } else {
      // A short count with error 0 means that the host moved nothing more, as at the end of a
      // file. After a failure, count still tells how much was moved before it.
      transfer.error = n == 0 ? 0 : errno;
      break;
    }
  }
  return transfer;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps an opened
  // terminal from becoming the controlling one.
  return retried(host_calls().open, path, flags | O_CLOEXEC | O_NOCTTY, mode);
}

int close(int fd) {
  // Not repeated after EINTR: Linux has given the descriptor up by then, and a second close could
  // hit a file that has since got the same number. The interruption counts as success.
  const int result = host_calls().close(fd);
  return result != 0 && errno == EINTR ? 0 : result;
}

int fstat(int fd, struct stat* status) { return retried(host_calls().fstat, fd, status); }
int stat(const char* path, struct stat* status) { return retried(host_calls().stat, path, status); }
int lstat(const char* path, struct stat* status) {
  return retried(host_calls().lstat, path, status);
}
int fstatvfs(int fd, struct statvfs* room) { return retried(host_calls().fstatvfs, fd, room); }
off_t lseek(int fd, off_t offset, int whence) {
  return retried(host_calls().lseek, fd, offset, whence);
}
int ftruncate(int fd, off_t length) { return retried(host_calls().ftruncate, fd, length); }
int fcntl(int fd, int command, int argument) {
  return retried(host_calls().fcntl, fd, command, argument);
}

int flock(int fd, int operation) { return retried(host_calls().flock, fd, operation); }

bool is_terminal(int fd) {
  for (;;) {
    // isatty answers 0 both for no terminal and for an error, so only errno tells an interruption;
    // one left from an earlier call would repeat this for nothing.
    errno = 0;
    if (host_calls().isatty(fd) == 1) return true;
    if (errno != EINTR) return false;
  }
}

DIR* opendir(const char* path) { return retried(host_calls().opendir, path); }
dirent* readdir(DIR* directory) { return retried(host_calls().readdir, directory); }
int closedir(DIR* directory) {
  // As with close, a second call is ruled out: the directory stream is gone after the first.
  const int result = host_calls().closedir(directory);
  return result != 0 && errno == EINTR ? 0 : result;
}
char* getcwd(char* buffer, size_t size) { return retried(host_calls().getcwd, buffer, size); }
int ioctl(int fd, unsigned long request, void* argument) {
  return retried(host_calls().ioctl, fd, request, argument);
}
int tcgetattr(int fd, termios* modes) { return retried(host_calls().tcgetattr, fd, modes); }
int tcsetattr(int fd, int when, const termios* modes) {
  return retried(host_calls().tcsetattr, fd, when, modes);
}
int tcflush(int fd, int queue) { return retried(host_calls().tcflush, fd, queue); }
pid_t tcgetpgrp(int fd) { return retried(host_calls().tcgetpgrp, fd); }
pid_t getpgrp() { return host_calls().getpgrp(); }
int ttyname_r(int fd, char* name, size_t size) {
  return retried(host_calls().ttyname_r, fd, name, size);
}
int sigaction(int signal, const struct sigaction* action, struct sigaction* kept) {
  return retried(host_calls().sigaction, signal, action, kept);
}
int sigprocmask(int how, const sigset_t* set, sigset_t* kept) {
  return retried(host_calls().sigprocmask, how, set, kept);
}
locale_t newlocale(int categories, const char* name, locale_t base) {
  return retried(host_calls().newlocale, categories, name, base);
}
void freelocale(locale_t locale) { host_calls().freelocale(locale); }

int mkostemp(char* pattern, int flags) {
  // mkostemp writes the chosen name over the X's of pattern, and a repeat needs them back, so the
  // template is copied first.
  const std::string kept = pattern;
  for (;;) {
    errno = 0;
    const int fd = host_calls().mkostemp(pattern, flags);
    if (fd >= 0 || errno != EINTR) return fd;
    // The terminating zero is not copied, as it was never overwritten. pattern must be a writable
    // buffer, and holds the file's name on success.
    std::memcpy(pattern, kept.data(), kept.size());
  }
}
int faccessat(int directory, const char* path, int mode, int flags) {
  return retried(host_calls().faccessat, directory, path, mode, flags);
}
int fchmod(int fd, mode_t mode) { return retried(host_calls().fchmod, fd, mode); }
int fchown(int fd, uid_t owner, gid_t group) {
  return retried(host_calls().fchown, fd, owner, group);
}
mode_t umask(mode_t mask) { return host_calls().umask(mask); }
int fsync(int fd) { return retried(host_calls().fsync, fd); }
int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  return retried(host_calls().sync_file_range, fd, offset, size, flags);
}
int unlink(const char* path) { return retried(host_calls().unlink, path); }
int openat(int directory, const char* path, int flags, mode_t mode) {
  // The same two flags as in open, for the same reasons.
  return retried(host_calls().openat, directory, path, flags | O_CLOEXEC | O_NOCTTY, mode);
}
int fstatat(int directory, const char* path, struct stat* status, int flags) {
  return retried(host_calls().fstatat, directory, path, status, flags);
}
ssize_t readlinkat(int directory, const char* path, char* into, size_t size) {
  // readlinkat adds no terminating zero: the result is the length, and one equal to size may mean
  // a link cut short.
  return retried(host_calls().readlinkat, directory, path, into, size);
}
int fstatfs(int fd, struct statfs* room) { return retried(host_calls().fstatfs, fd, room); }
int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  return retried(host_calls().renameat, from_directory, from, to_directory, to);
}
int unlinkat(int directory, const char* path, int flags) {
  return retried(host_calls().unlinkat, directory, path, flags);
}
uid_t geteuid() { return host_calls().geteuid(); }

// iconv's failures are not -1 or null: each is made again by hand.
iconv_t iconv_open(const char* to, const char* from) {
  // The failure value is a pointer that is not null, so retried would take it for success.
  const auto none = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  for (;;) {
    errno = 0;
    const iconv_t conversion = host_calls().iconv_open(to, from);
    if (conversion != none || errno != EINTR) return conversion;
  }
}

size_t iconv(iconv_t conversion, char** in, size_t* in_left, char** out, size_t* out_left) {
  for (;;) {
    errno = 0;
    // iconv moves the in and out pointers along as it converts, so a repeat goes on from where the
    // last call stopped.
    const size_t result = host_calls().iconv(conversion, in, in_left, out, out_left);
    if (result != static_cast<size_t>(-1) || errno != EINTR) return result;
  }
}

int iconv_close(iconv_t conversion) {
  const int result = host_calls().iconv_close(conversion);
  return result != 0 && errno == EINTR ? 0 : result;
}

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  // Each repeat starts the whole timeout again: with 100 ms and a signal after 60, the wait can
  // last 160.
  return retried(host_calls().poll, fds, count, timeout_ms);
}

int poll_until_signal(pollfd* fds, nfds_t count, int timeout_ms) {
  // Made once, so that a signal ends the wait: the caller gets -1 with errno EINTR and can act on
  // it.
  return host_calls().poll(fds, count, timeout_ms);
}

bool ready_now(int fd, short events) {
  pollfd ready{fd, events, 0};
  // The name is qualified because the pollfd argument also brings in the C library's poll, and a
  // bare call would be ambiguous. A hang-up or an error on the descriptor counts as ready too; a
  // failed poll counts as not ready.
  return host::poll(&ready, 1, 0) > 0;
}

bool wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  // With no time limit, the answer is false only when poll itself fails.
  return host::poll(&ready, 1, -1) > 0;
}

ssize_t read_some(int fd, std::span<unsigned char> into) {
  // May give fewer bytes than into holds; 0 is the end of the data, if into is not empty.
  return made_when_ready(
      fd, POLLIN, [&] { return retried(host_calls().read, fd, into.data(), into.size()); },
      nullptr);
}

ssize_t read_some(int fd, std::span<unsigned char> into, const std::function<void()>& before_wait) {
  return made_when_ready(
      fd, POLLIN, [&] { return retried(host_calls().read, fd, into.data(), into.size()); },
      &before_wait);
}

ssize_t read_now(int fd, std::span<unsigned char> into) {
  // No wait here: a non-blocking descriptor without data gives -1 with errno EAGAIN.
  return retried(host_calls().read, fd, into.data(), into.size());
}

ssize_t read_some_at(int fd, std::span<unsigned char> into, std::uint64_t offset) {
  return made_when_ready(
      fd, POLLIN,
      [&] {
        // pread leaves the file position alone, and a failed try moves nothing, so a repeat can
        // use the same offset.
        return retried(host_calls().pread, fd, into.data(), into.size(),
                       static_cast<off_t>(offset));
      },
      nullptr);
}

ssize_t write_some(int fd, std::span<const unsigned char> from) {
  // A full pipe or terminal in non-blocking mode comes back as EAGAIN; write_all adds the wait.
  return retried(host_calls().write, fd, from.data(), from.size());
}

Transfer read_all(int fd, std::span<unsigned char> into) {
  return whole(into.size(), [&](std::size_t done) { return read_some(fd, into.subspan(done)); });
}

Transfer write_all(int fd, std::span<const unsigned char> from) {
  return whole(from.size(), [&](std::size_t done) {
    // The wait is inside each part, so a descriptor that blocks halfway delays the rest without
    // losing count of what is done.
    return made_when_ready(
        fd, POLLOUT, [&] { return write_some(fd, from.subspan(done)); }, nullptr);
  });
}

Transfer write_all_at(int fd, std::span<const unsigned char> from, std::uint64_t offset) {
  return whole(from.size(), [&](std::size_t done) {
    return made_when_ready(
        fd, POLLOUT,
        [&] {
          // Source and file offset advance together: with offset 100 and 4 of 10 bytes written,
          // the next call writes 6 bytes at 104.
          return retried(host_calls().pwrite, fd, from.data() + done, from.size() - done,
                         static_cast<off_t>(offset + done));
        },
        nullptr);
  });
}

}  // namespace dirarad::host
