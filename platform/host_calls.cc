/*
 * Keeps the table through which host calls reach the C library, and lets a HostCallsInPlace object
 * swap in another for its lifetime.
 */
#include "platform/host_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dirarad {

namespace {

// open, fcntl and ioctl are variadic: these wrappers give them fixed signatures for the table.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int control(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

int io_control(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

int terminal_name(int fd, char* name, size_t size) {
  // ttyname_r returns its error (ERANGE for a short buffer) rather than -1 with errno set.
  const int error = ::ttyname_r(fd, name, size);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// Entries match the fields of HostCalls by position, so their order counts.
constexpr HostCalls kLibraryCalls{
    open_file,     ::close,     ::read,      ::write,     ::pread,    ::pwrite,
    ::lseek,       ::ftruncate, ::fstat,     ::stat,      ::lstat,    ::fstatvfs,
    control,       ::poll,      ::isatty,    ::opendir,   ::readdir,  ::closedir,
    ::getcwd,      io_control,  ::tcgetattr, ::tcsetattr, ::tcflush,  ::tcgetpgrp,
    ::getpgrp,     terminal_name, ::sigaction, ::sigprocmask, ::newlocale, ::freelocale,
};

const HostCalls* in_use = &kLibraryCalls;

}  // namespace

const HostCalls& library_calls() { return kLibraryCalls; }

const HostCalls& host_calls() { return *in_use; }

// Only the address is kept: calls must outlive this object, and nested ones must end in reverse
// order.
HostCallsInPlace::HostCallsInPlace(const HostCalls& calls) : kept_(in_use) { in_use = &calls; }

HostCallsInPlace::~HostCallsInPlace() { in_use = kept_; }

}  // namespace dirarad
