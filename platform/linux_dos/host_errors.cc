#include "platform/linux_dos/host_errors.h"

#include <cerrno>

#include "dos/dos.h"

namespace dirarad {

namespace {

// DOS reports a critical error through 59h as 13h plus the driver's code.
constexpr std::uint16_t kFirstCriticalExtendedError = 0x13;
constexpr std::uint16_t kInsufficientMemory = 8;

DosFailure critical(std::uint8_t code) {
  return DosFailure{dos_error::kFailOnCriticalError,
                    static_cast<std::uint16_t>(kFirstCriticalExtendedError + code), code};
}

}  // namespace

DosFailure dos_failure_of_code(std::uint16_t error) { return DosFailure{error, error, {}}; }

DosFailure dos_failure_of_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return dos_failure_of_code(dos_error::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:  // no DOS path is that long
    case ELOOP:         // the links never lead to an entry
      return dos_failure_of_code(dos_error::kPathNotFound);
    case EMFILE:
    case ENFILE:
      return dos_failure_of_code(dos_error::kTooManyOpenFiles);
    case ENOSPC:
    case EDQUOT:
      // Only a write or a create meets a full disk; a write stops short
      // before it asks this table, so here a new entry found no room.
      return DosFailure{dos_error::kAccessDenied, dos_error::kCannotMakeDirectoryEntry, {}};
    case ENOMEM:
      return dos_failure_of_code(kInsufficientMemory);
    case EROFS:
      return critical(critical_code::kWriteProtected);
    case ENXIO:
    case ENODEV:
      return critical(critical_code::kUnknownUnit);
    case ENOMEDIUM:
      return critical(critical_code::kDriveNotReady);
    case EMEDIUMTYPE:
      return critical(critical_code::kUnknownMedia);
    case EIO:
      return critical(critical_code::kGeneralFailure);
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos_failure_of_code(dos_error::kAccessDenied);
    default:
      // Every other refusal (EBADF, ETXTBSY, EINVAL ...) has no DOS word of
      // its own: the host will not let this be done to the file.
      return dos_failure_of_code(dos_error::kAccessDenied);
  }
}

std::optional<DosFailure> dos_failure_of_lock(int host_errno) {
  switch (host_errno) {
    case EWOULDBLOCK:
      return DosFailure{dos_error::kAccessDenied, dos_error::kSharingViolation, {}};
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
    case EINVAL:
      return std::nullopt;
    default:
      return dos_failure_of_errno(host_errno);
  }
}

bool is_full_disk(int host_errno) {
  return host_errno == ENOSPC || host_errno == EFBIG || host_errno == EDQUOT;
}

DosWrite dos_write_of(std::size_t asked, std::size_t taken, int host_errno) {
  if (host_errno == EPIPE) return {asked, std::nullopt};
  if (host_errno == 0 || is_full_disk(host_errno)) return {taken, std::nullopt};
  return {0, dos_failure_of_errno(host_errno)};
}

}  // namespace dirarad
