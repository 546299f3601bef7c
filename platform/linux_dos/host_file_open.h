// A host file opened by its path for a DOS open or create: the host's
// errors as DOS answers them, a directory refused, no open that waits, a
// FIFO held only for reading when it is read and never opened by a create
// (which then reaches a device that takes every byte), a file on a
// read-only file system opened all the same, and the tag file that this
// run writes locked against a second run. What the open made of the file
// follows the file it opened, whatever the name reached when it was looked
// at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/host/file_identity.h"
#include "platform/linux_dos/dos_handles.h"
#include "platform/linux_dos/host_errors.h"

namespace dirarad {

// Exclusive locks on the regular files that this run opens for output,
// each held on an fd of its own until the end of the run.
class OutputLocks {
 public:
  OutputLocks() = default;
  OutputLocks(const OutputLocks&) = delete;
  OutputLocks& operator=(const OutputLocks&) = delete;
  ~OutputLocks();  // lets every lock go

  // The lock on the file of fd, taken without a wait; nothing when it is
  // held now (the run's own later opens of the file go on, and a host
  // that cannot lock the file goes on without), else the failure.
  std::optional<DosFailure> lock(int fd, const FileIdentity& identity);

 private:
  struct Held {
    FileIdentity identity;
    int fd = -1;
  };
  std::vector<Held> held_;
};

// What an open of a host file came to: a handle that owns its fd, or the
// failure (error 0 when there is none) and whether it was met on a
// character device.
struct HostFileOpened {
  DosFailure failure;
  bool on_character_device = false;
  DosHandle handle;
};

// flags as the host's open takes them (O_RDONLY, O_WRONLY or O_RDWR, and
// O_CREAT for a create), mode for a file it creates.
HostFileOpened open_host_file(const std::string& path, int flags, mode_t mode,
                              std::uint8_t access_code, OutputLocks& locks);

}  // namespace dirarad
