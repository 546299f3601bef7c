// A library for LD_PRELOAD that makes the host's pwrite and pread on one
// file fail the way some hosts do, for the tests of the gathered writes and
// the read-ahead. It reads its settings from the environment:
//   SHIM_FILE             the file, by the end of its path
//   SHIM_WRITE_FAIL_AT    writes stop at this file offset ...
//   SHIM_WRITE_ERRNO      ... with this errno (short when 0)
//   SHIM_WRITE_WHOLESALE  ... and a write that would cross it fails whole
//   SHIM_WRITE_EAGAIN     the first write fails with EAGAIN
//   SHIM_READ_FAIL_AT     reads that reach this offset fail with EIO ...
//   SHIM_READ_WHOLESALE   ... whole, not up to it
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long setting(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atol(value) : otherwise;
}

bool is_the_file(int fd) {
  const char* want = std::getenv("SHIM_FILE");
  if (want == nullptr) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  const std::size_t length = std::strlen(want);
  return static_cast<std::size_t>(n) >= length &&
         std::strcmp(path + n - static_cast<ssize_t>(length), want) == 0;
}

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

bool eagain_given = false;

}  // namespace

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite64"));
  if (is_the_file(fd)) {
    if (setting("SHIM_WRITE_EAGAIN", 0) != 0 && !eagain_given) {
      eagain_given = true;
      errno = EAGAIN;
      return -1;
    }
    const long at = setting("SHIM_WRITE_FAIL_AT", -1);
    if (at >= 0 && offset + static_cast<off_t>(count) > at) {
      const int error = static_cast<int>(setting("SHIM_WRITE_ERRNO", 0));
      if (setting("SHIM_WRITE_WHOLESALE", 0) != 0 || offset >= at) {
        if (error == 0) return 0;
        errno = error;
        return -1;
      }
      count = static_cast<size_t>(at - offset);
    }
  }
  return real(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return pwrite64(fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, "pread64"));
  if (is_the_file(fd)) {
    const long at = setting("SHIM_READ_FAIL_AT", -1);
    if (at >= 0 && offset + static_cast<off_t>(count) > at) {
      if (setting("SHIM_READ_WHOLESALE", 0) != 0 || offset >= at) {
        errno = EIO;
        return -1;
      }
      count = static_cast<size_t>(at - offset);
    }
  }
  return real(fd, bytes, count, offset);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  return pread64(fd, bytes, count, offset);
}
