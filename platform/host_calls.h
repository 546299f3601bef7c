// The one table of the host's calls that the Linux layer makes: the C
// library's by default; a test puts a table of its own in its place to
// make any host call fail. Code reaches the host through the robust forms
// of platform/host_io.h, which read this table; only a fatal signal's
// handler calls the C library itself.
#pragma once

#include <dirent.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

namespace dirarad {

// Each call fails as the C library's does: -1 or a null pointer, with
// errno set (ttyname_r as well; isatty answers 0).
struct HostCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);  // the fd is given up even when it fails
  ssize_t (*read)(int fd, void* into, size_t size);
  ssize_t (*write)(int fd, const void* from, size_t size);
  ssize_t (*pread)(int fd, void* into, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* from, size_t size, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* status);
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*fstatvfs)(int fd, struct statvfs* room);
  int (*fcntl)(int fd, int command, int argument);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*isatty)(int fd);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);  // null at the end with errno untouched
  int (*closedir)(DIR* directory);
  char* (*getcwd)(char* buffer, size_t size);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  int (*tcflush)(int fd, int queue);
  pid_t (*tcgetpgrp)(int fd);
  pid_t (*getpgrp)();  // never fails
  int (*ttyname_r)(int fd, char* name, size_t size);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* kept);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* kept);
  locale_t (*newlocale)(int categories, const char* name, locale_t base);
  void (*freelocale)(locale_t locale);  // never fails
};

// The C library's own calls.
const HostCalls& library_calls();

// The table in use.
const HostCalls& host_calls();

// Puts a table in place of the one in use for as long as it lives.
class HostCallsInPlace {
 public:
  explicit HostCallsInPlace(const HostCalls& calls);
  HostCallsInPlace(const HostCallsInPlace&) = delete;
  HostCallsInPlace& operator=(const HostCallsInPlace&) = delete;
  ~HostCallsInPlace();

 private:
  const HostCalls* kept_;
};

}  // namespace dirarad
