// The host's calls in their robust forms, written once for the whole Linux
// layer and made through the table of platform/host/host_calls.h: a call that a
// signal interrupted (EINTR) is made again; a transfer that would block
// (EAGAIN, on an fd that another program left non-blocking) waits until its
// fd is ready, by one poll policy, and is made again; a transfer that must
// be whole is continued after a short one. Each fails as its host call
// does, with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/host/host_calls.h"

namespace dirarad::host {

// O_CLOEXEC and O_NOCTTY added: no fd passes to another program, and no
// terminal becomes the controlling one.
int open(const char* path, int flags, mode_t mode);
// A close that a signal interrupted has given the fd (the directory) up
// all the same: it counts as done, and is not made again.
int close(int fd);
int fstat(int fd, struct stat* status);
int stat(const char* path, struct stat* status);
int lstat(const char* path, struct stat* status);
int fstatvfs(int fd, struct statvfs* room);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int fcntl(int fd, int command, int argument);
int flock(int fd, int operation);
bool is_terminal(int fd);
DIR* opendir(const char* path);
dirent* readdir(DIR* directory);
int closedir(DIR* directory);  // as close
char* getcwd(char* buffer, size_t size);
int ioctl(int fd, unsigned long request, void* argument);
int tcgetattr(int fd, termios* modes);
int tcsetattr(int fd, int when, const termios* modes);
int tcflush(int fd, int queue);
pid_t tcgetpgrp(int fd);
pid_t getpgrp();
int ttyname_r(int fd, char* name, size_t size);
int sigaction(int signal, const struct sigaction* action, struct sigaction* kept);
int sigprocmask(int how, const sigset_t* set, sigset_t* kept);
locale_t newlocale(int categories, const char* name, locale_t base);
void freelocale(locale_t locale);
// The pattern's XXXXXX put back before a call made again.
int mkostemp(char* pattern, int flags);
int faccessat(int directory, const char* path, int mode, int flags);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
mode_t umask(mode_t mask);
int fsync(int fd);
int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags);
int unlink(const char* path);
// As open, relative to a directory's fd.
int openat(int directory, const char* path, int flags, mode_t mode);
int fstatat(int directory, const char* path, struct stat* status, int flags);
ssize_t readlinkat(int directory, const char* path, char* into, size_t size);
int fstatfs(int fd, struct statfs* room);
int renameat(int from_directory, const char* from, int to_directory, const char* to);
int unlinkat(int directory, const char* path, int flags);
uid_t geteuid();
iconv_t iconv_open(const char* to, const char* from);
size_t iconv(iconv_t conversion, char** in, size_t* in_left, char** out, size_t* out_left);
// As close.
int iconv_close(iconv_t conversion);

// Waits with a time limit in milliseconds (-1: none): the count of fds
// ready, 0 when the time ran out.
int poll(pollfd* fds, nfds_t count, int timeout_ms);
// The same, except that a signal whose handler runs meanwhile ends it, with
// EINTR, for callers that act on the signal.
int poll_until_signal(pollfd* fds, nfds_t count, int timeout_ms);
// Whether fd is ready for events (POLLIN, POLLOUT) now, without a wait: a
// poll that cannot tell counts as not ready.
bool ready_now(int fd, short events);
// The one poll policy of the transfers: waits until fd is ready for
// events; false, with errno set, when the host cannot wait for it.
bool wait_until_ready(int fd, short events);

// One read: what is there, 0 at the end. Before it waits for an fd that
// would block, before_wait is called (once).
ssize_t read_some(int fd, std::span<unsigned char> into);
ssize_t read_some(int fd, std::span<unsigned char> into, const std::function<void()>& before_wait);
// One read that never waits, made again only when a signal interrupted it:
// an fd that would block answers EAGAIN, for callers that wait in their
// own way.
ssize_t read_now(int fd, std::span<unsigned char> into);
// One read at a file offset.
ssize_t read_some_at(int fd, std::span<unsigned char> into, std::uint64_t offset);
// One write, made again only when a signal interrupted it: an fd that
// would block answers EAGAIN, for callers that wait in their own way.
ssize_t write_some(int fd, std::span<const unsigned char> from);

// What a whole transfer came to: the bytes moved, and the errno that
// stopped it before the end (0 when the host moved fewer bytes without an
// error: the end of the input, or a full disk).
struct Transfer {
  std::size_t count = 0;
  int error = 0;
};
// Reads until into is full or the input ends.
Transfer read_all(int fd, std::span<unsigned char> into);
// Writes until every byte is written, or the host takes no more.
Transfer write_all(int fd, std::span<const unsigned char> from);
Transfer write_all_at(int fd, std::span<const unsigned char> from, std::uint64_t offset);

}  // namespace dirarad::host
