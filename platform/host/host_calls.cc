/*
 * Holds the table of host calls and the pointer to the one in use. host_calls() follows that
 * pointer at each call, and HostCallsInPlace redirects it for its own lifetime, so callers need
 * not know which table serves them.
 */
#include "platform/host/host_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dirarad {

namespace {

// Each entry of the table by its call's name: the C library's own, or a
// fixed-argument form of one that takes its arguments as it likes.
namespace library {

using ::close, ::read, ::write, ::pread, ::pwrite, ::lseek, ::ftruncate, ::flock, ::fstat, ::stat,
    ::lstat, ::fstatvfs, ::poll, ::isatty, ::opendir, ::readdir, ::closedir, ::getcwd, ::tcgetattr,
    ::tcsetattr, ::tcflush, ::tcgetpgrp, ::getpgrp, ::sigaction, ::sigprocmask, ::newlocale,
    ::freelocale, ::mkostemp, ::faccessat, ::fchmod, ::fchown, ::umask, ::fsync, ::unlink,
    ::fstatat, ::readlinkat, ::fstatfs, ::renameat, ::unlinkat, ::geteuid, ::iconv_open, ::iconv,
    ::iconv_close;

// The C library's open takes variable arguments, so its address does not fit the table's field;
// this form has the exact type. openat, fcntl and ioctl are wrapped for the same reason.
int open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int openat(int directory, const char* path, int flags, mode_t mode) {
  return ::openat(directory, path, flags, mode);
}

int fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

int ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}

int ttyname_r(int fd, char* name, size_t size) {
  // The C library returns the error number itself here; it is moved to errno so that callers can
  // test for -1 as with the other calls.
  const int error = ::ttyname_r(fd, name, size);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

}  // namespace library

// Designated initializers must follow the order of the fields; both come from the same list, so a
// new call needs an entry there and a name in library.
constexpr HostCalls kLibraryCalls{
#define DIRARAD_LIBRARY_CALL(name, type) .name = library::name,
    DIRARAD_HOST_CALLS(DIRARAD_LIBRARY_CALL)
#undef DIRARAD_LIBRARY_CALL
};

const HostCalls* in_use = &kLibraryCalls;

}  // namespace

const HostCalls& library_calls() { return kLibraryCalls; }

const HostCalls& host_calls() { return *in_use; }

// Only the address is kept, so calls must outlive this object. Objects may nest if they end in
// reverse order: each puts back the table it found.
HostCallsInPlace::HostCallsInPlace(const HostCalls& calls) : kept_(in_use) { in_use = &calls; }

HostCallsInPlace::~HostCallsInPlace() { in_use = kept_; }

}  // namespace dirarad
