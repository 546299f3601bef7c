#include "platform/linux_dos/host_file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>

#include "platform/host/host_io.h"
#include "platform/linux_dos/host_devices.h"

namespace dirarad {

namespace {

HostFileOpened failed(const DosFailure& failure, bool on_character_device = false) {
  HostFileOpened opened;
  opened.failure = failure;
  opened.on_character_device = on_character_device;
  return opened;
}

// A FIFO or a pipe reached by its name: the converter never writes what
// it reads, and a reader that held a write end itself would never meet the
// end of the data. A create never opens one: a reader that came and went
// would let go what its writer had sent, and the next open would wait for
// a writer that has gone.
struct OpenAs {
  int flags = 0;
  std::uint8_t access = 0;
  bool silent = false;  // no host file is opened

  bool operator==(const OpenAs&) const = default;
};

OpenAs open_as(mode_t kind, int flags, std::uint8_t access_code) {
  if (!S_ISFIFO(kind)) return {flags, access_code};
  if ((flags & O_CREAT) != 0) return {0, access::kReadWrite, true};
  if ((flags & O_ACCMODE) == O_RDWR) return {(flags & ~O_ACCMODE) | O_RDONLY, access::kRead};
  return {flags, access_code};
}

// Under DOS a file name never reached a terminal (CON is the console, and
// a device of its own); on the host a link or a device's name can, and the
// records, escape bytes of a list among them, are not for a terminal. A
// device that the host cannot tell about is not written to blindly.
std::optional<DosFailure> refused_for_output(int fd, const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return std::nullopt;
  termios modes{};
  if (host::tcgetattr(fd, &modes) == 0) return dos_failure_of_code(dos_error::kAccessDenied);
  if (errno == ENOTTY || errno == EINVAL) return std::nullopt;
  return dos_failure_of_errno(errno);
}

HostFileOpened silent() {
  HostFileOpened opened;
  opened.handle = silent_device(access::kReadWrite);
  return opened;
}

}  // namespace

OutputLocks::~OutputLocks() {
  for (const Held& lock : held_) host::close(lock.fd);
}

// Two runs that wrote one tag file at once would mix their records: the
// second is refused as DOS refused a file in use, and cuts nothing.
std::optional<DosFailure> OutputLocks::lock(int fd, const FileIdentity& identity) {
  for (const Held& lock : held_) {
    if (lock.identity == identity) return std::nullopt;
  }
  if (host::flock(fd, LOCK_EX | LOCK_NB) != 0) return dos_failure_of_lock(errno);
  const int kept = host::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return dos_failure_of_errno(errno);
  held_.push_back({identity, kept});
  return std::nullopt;
}

HostFileOpened open_host_file(const std::string& path, int flags, mode_t mode,
                              std::uint8_t access_code, OutputLocks& locks) {
  // A name that the host cannot tell about is not opened blindly: only a
  // file that a create is to make may be missing.
  struct stat reached {};
  if (host::stat(path.c_str(), &reached) != 0 && (errno != ENOENT || (flags & O_CREAT) == 0)) {
    return failed(dos_failure_of_errno(errno));
  }
  // Another program may give the name another file between the look at
  // it and the open, a FIFO among them: no open waits (one for writing
  // that finds no reader fails at once, one for reading waits at its first
  // read), and all that follows the open is decided by the file that it
  // opened. One that the look took for another kind, to be opened
  // otherwise, is opened again once; a name that changes its kind again
  // in between is refused.
  mode_t kind = reached.st_mode & S_IFMT;
  for (int attempt = 1;; ++attempt) {
    const OpenAs as = open_as(kind, flags, access_code);
    if (as.silent) return silent();
    int fd = host::open(path.c_str(), as.flags | O_NONBLOCK, mode);
    // DOS opens a file on a write-protected disk for writing as well; only
    // a write to it meets the write protection.
    bool write_protected = false;
    if (fd < 0 && errno == EROFS && (as.flags & O_CREAT) == 0 &&
        (as.flags & O_ACCMODE) != O_RDONLY) {
      fd = host::open(path.c_str(), O_RDONLY | O_NONBLOCK, mode);
      write_protected = fd >= 0;
    }
    if (fd < 0) {
      const int error = errno;
      return failed(dos_failure_of_errno(error), names_character_device(path));
    }
    const auto refused = [fd](const DosFailure& failure) {
      host::close(fd);
      return failed(failure);
    };
    struct stat status {};
    if (host::fstat(fd, &status) != 0) return refused(dos_failure_of_errno(errno));
    const mode_t opened_kind = status.st_mode & S_IFMT;
    if (open_as(opened_kind, flags, access_code) != as) {
      if (attempt == 2) return refused(dos_failure_of_code(dos_error::kAccessDenied));
      host::close(fd);
      kind = opened_kind;
      continue;
    }
    // DOS opens no directory as a file.
    if (S_ISDIR(status.st_mode)) return refused(dos_failure_of_code(dos_error::kAccessDenied));
    if (as.access == access::kWrite) {
      if (const auto not_output = refused_for_output(fd, status)) return refused(*not_output);
    }
    // Once it is open, its transfers may wait, as every file's do.
    const int status_flags = host::fcntl(fd, F_GETFL, 0);
    if (status_flags < 0 || host::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      return refused(dos_failure_of_errno(errno));
    }
    const FileIdentity identity = identity_of(status);
    if (as.access == access::kWrite && S_ISREG(status.st_mode)) {
      if (const auto not_locked = locks.lock(fd, identity)) return refused(*not_locked);
    }
    HostFileOpened opened;
    DosHandle& handle = opened.handle;
    handle.write_protected = write_protected;
    handle.awaits_writer = S_ISFIFO(status.st_mode) && as.access != access::kWrite;
    handle.fd = fd;
    handle.owned = true;
    handle.access = as.access;
    handle.info = device_information_of(fd, status);
    handle.type = opened_kind;
    handle.identity = identity;
    return opened;
  }
}

}  // namespace dirarad
