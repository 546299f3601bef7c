// The table of DOS handles on the host and what each one reaches: a host
// file, standard output, CON, or a device with no host file behind it.
// Handles 0 to 4 are the standard ones; a name opened gets the lowest free
// number from 5 on.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

#include "dos/dos.h"
#include "platform/host/file_identity.h"
#include "platform/linux_dos/disk_reads.h"

namespace dirarad {

// What a DOS handle reaches on the host.
enum class Target {
  kHostFile,        // fd: a file, a pipe or a host device
  kStandardOutput,  // handle 1: its bytes go through the HostOutput
  kConsole,         // CON: reads the standard input, writes as handle 1
  kSilent,          // AUX, PRN, the ports: no data; the bytes go to fd if a printer has one
};

struct DosHandle {
  Target target = Target::kHostFile;
  int fd = -1;
  bool owned = false;  // opened here, and closed with the handle
  std::uint8_t access = access::kReadWrite;
  std::uint16_t info = 0;  // as 44h/00h reports it
  mode_t type = 0;         // the host file type of fd
  FileIdentity identity;   // the host file of fd
  // A disk file: DOS's file position, and its reads.
  std::uint64_t position = 0;
  DiskReads reads;
  bool write_protected = false;  // on a read-only file system
  // A FIFO opened for reading: its first read waits until a writer has
  // sent data or closed it.
  bool awaits_writer = false;
};

// A DOS device ignores the file position; only disks have one.
inline bool has_position(mode_t type) { return S_ISREG(type) || S_ISBLK(type); }

inline bool is_disk_file(const DosHandle& handle) {
  return handle.target == Target::kHostFile && has_position(handle.type);
}

// A device with no host file behind it: it gives no data and takes all.
DosHandle silent_device(std::uint8_t access_code);

class DosHandles {
 public:
  DosHandles() = default;
  DosHandles(const DosHandles&) = delete;
  DosHandles& operator=(const DosHandles&) = delete;

  // A conversion goes from its input's handle to the tag file's and back,
  // call after call: the two found last are kept.
  DosHandle* find(std::uint16_t number) {
    for (const auto& [kept, found] : recent_) {
      if (found != nullptr && kept == number) return found;
    }
    return find_in_table(number);
  }
  // The lowest free number from 5 on; nothing when every number is taken.
  std::optional<std::uint16_t> free_number() const;
  // The handle under number: a standard one, or a free one.
  void put(std::uint16_t number, DosHandle&& handle);
  // The handle taken out of the table; nothing when none has the number.
  std::optional<DosHandle> take(std::uint16_t number);
  // Whether two handles have reached one disk file: what one writes, the
  // other reads.
  bool aliased() const { return aliased_; }

  auto begin() { return handles_.begin(); }
  auto end() { return handles_.end(); }

 private:
  DosHandle* find_in_table(std::uint16_t number);

  std::map<std::uint16_t, DosHandle> handles_;
  std::array<std::pair<std::uint16_t, DosHandle*>, 2> recent_{};  // the handles found last
  bool aliased_ = false;
};

}  // namespace dirarad
