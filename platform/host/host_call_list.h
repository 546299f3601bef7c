// The list of the host's calls that the Linux layer makes, written once:
// the table of platform/host/host_calls.h, the C library's entries in it and a
// test's table of failing calls are each made from it, field by name, so
// that no entry can stand in another's place.
#pragma once

// X(name, type): the call's name and its function type.
#define DIRARAD_HOST_CALLS(X)                                                              \
  X(open, int(const char* path, int flags, mode_t mode))                                   \
  X(close, int(int fd))                                                                    \
  X(read, ssize_t(int fd, void* into, size_t size))                                        \
  X(write, ssize_t(int fd, const void* from, size_t size))                                 \
  X(pread, ssize_t(int fd, void* into, size_t size, off_t offset))                         \
  X(pwrite, ssize_t(int fd, const void* from, size_t size, off_t offset))                  \
  X(lseek, off_t(int fd, off_t offset, int whence))                                        \
  X(ftruncate, int(int fd, off_t length))                                                  \
  X(fstat, int(int fd, struct stat* status))                                               \
  X(stat, int(const char* path, struct stat* status))                                      \
  X(lstat, int(const char* path, struct stat* status))                                     \
  X(fstatvfs, int(int fd, struct statvfs* room))                                           \
  X(fcntl, int(int fd, int command, int argument))                                         \
  X(flock, int(int fd, int operation))                                                     \
  X(poll, int(pollfd * fds, nfds_t count, int timeout_ms))                                 \
  X(isatty, int(int fd))                                                                   \
  X(opendir, DIR*(const char* path))                                                       \
  X(readdir, dirent*(DIR * directory))                                                     \
  X(closedir, int(DIR * directory))                                                        \
  X(getcwd, char*(char* buffer, size_t size))                                              \
  X(ioctl, int(int fd, unsigned long request, void* argument))                             \
  X(tcgetattr, int(int fd, termios* modes))                                                \
  X(tcsetattr, int(int fd, int when, const termios* modes))                                \
  X(tcflush, int(int fd, int queue))                                                       \
  X(tcgetpgrp, pid_t(int fd))                                                              \
  X(getpgrp, pid_t())                                                                      \
  X(ttyname_r, int(int fd, char* name, size_t size))                                       \
  X(sigaction, int(int signal, const struct sigaction* action, struct sigaction* kept))    \
  X(sigprocmask, int(int how, const sigset_t* set, sigset_t* kept))                        \
  X(newlocale, locale_t(int categories, const char* name, locale_t base))                  \
  X(freelocale, void(locale_t locale))                                                     \
  X(mkostemp, int(char* pattern, int flags))                                               \
  X(faccessat, int(int directory, const char* path, int mode, int flags))                  \
  X(fchmod, int(int fd, mode_t mode))                                                      \
  X(fchown, int(int fd, uid_t owner, gid_t group))                                         \
  X(umask, mode_t(mode_t mask))                                                            \
  X(fsync, int(int fd))                                                                    \
  X(sync_file_range, int(int fd, off_t offset, off_t size, unsigned int flags))            \
  X(unlink, int(const char* path))                                                         \
  X(openat, int(int directory, const char* path, int flags, mode_t mode))                  \
  X(fstatat, int(int directory, const char* path, struct stat* status, int flags))         \
  X(readlinkat, ssize_t(int directory, const char* path, char* into, size_t size))         \
  X(fstatfs, int(int fd, struct statfs* room))                                             \
  X(renameat, int(int from_directory, const char* from, int to_directory, const char* to)) \
  X(unlinkat, int(int directory, const char* path, int flags))                             \
  X(geteuid, uid_t())                                                                      \
  X(iconv_open, iconv_t(const char* to, const char* from))                                 \
  X(iconv, size_t(iconv_t cd, char** in, size_t* in_left, char** out, size_t* room))       \
  X(iconv_close, int(iconv_t cd))
