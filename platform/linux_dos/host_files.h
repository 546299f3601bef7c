// DOS handles on the Linux host: the table of the handles and what each
// reaches (a host file, standard output, CON, a device), the open, create
// and close of files and devices, and the transfers made through them,
// with the host's errors turned into DOS error codes and critical errors.
// Drive C: is the host's root, the working directory its current
// directory (platform/linux_dos/host_names.h); the devices are in
// platform/linux_dos/host_devices.h, the reads of disk files in disk_reads.h, of
// CON in console_input.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "dos/dos.h"
#include "platform/host/file_identity.h"
#include "platform/linux_dos/console_input.h"
#include "platform/linux_dos/disk_reads.h"
#include "platform/linux_dos/host_errors.h"
#include "platform/linux_dos/host_names.h"
#include "platform/linux_dos/write_gather.h"
#include "platform/terminal/host_output.h"

namespace dirarad {

// How writes to disk files reach the host.
enum class FileWrites {
  kGathered,      // in large writes, each failure replayed at its own write
  kWriteThrough,  // each write made as it comes
};

class HostFiles {
 public:
  // critical is called when a host failure is one that DOS meets as a
  // critical error; when it returns, the call fails with error 83. late is
  // called with a gathered write that failed, from the call that finds it
  // out. Writes are gathered only while standard output is gathered too,
  // so that no text written or drawn after a write can show before it
  // fails.
  HostFiles(HostOutput& standard_output, std::function<void(const CriticalError&)> critical,
            std::function<void(const LateWriteFailure&)> late = {},
            FileWrites writes = FileWrites::kWriteThrough);
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  ~HostFiles();  // closes every host file it opened

  std::uint8_t current_drive() const;
  DosResult current_directory(std::uint8_t drive, std::string& path);
  DosResult open(std::string_view name, std::uint8_t access);
  DosResult create(std::string_view name, std::uint16_t attributes);
  DosResult close(std::uint16_t handle);
  DosResult read(std::uint16_t handle, std::span<unsigned char> into) {
    // The reader's one-byte reads of CON, one after another, from what was
    // read ahead.
    if (handle == console_reader_ && into.size() == 1 && console_input_->read_one(into[0])) {
      return DosResult{1, 0};
    }
    return read_any(handle, into);
  }
  // One-byte reads of CON until a stop byte (1 to 4 of them), served from
  // what was read ahead; nothing for any other handle, whose reads are
  // made one by one.
  std::optional<ByteReads> read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                                            std::span<const unsigned char> stop);
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag = kNoTag);
  DosResult seek(std::uint16_t handle, std::uint32_t offset);
  // The lines' echoes into standard output's window and their records
  // joined to the held writes of their file, each with the marks of its
  // own write, when both take all of them: else false, with nothing done.
  bool write_echoed_records(const EchoedRecords& lines);
  DosResult device_information(std::uint16_t handle);
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info);
  DosResult handle_is_remote(std::uint16_t handle);
  std::uint16_t extended_error() const { return extended_error_; }
  // Whether the host file that a DOS name reaches, links followed, is the
  // one an open handle holds: a regular file, a FIFO or a socket;
  // character devices are never the same file.
  bool same_file(std::string_view name, std::uint16_t handle);
  // The buffers of the reads and writes, taken before the run opens a
  // file: false when the host refuses them.
  bool take_buffers();
  // Makes every gathered write on the host.
  void flush();
  // In a fatal signal's or a stop's handler: the gathered writes made, then
  // a terminal's held bytes written, up to the first write that failed.
  void write_out_on_signal();
  // The standard input's offset where byte-by-byte reads of CON would have
  // left it, for the end of the program.
  void give_back_standard_input();

 private:
  // What a DOS handle reaches on the host.
  enum class Target {
    kHostFile,        // fd: a file, a pipe or a host device
    kStandardOutput,  // handle 1: its bytes go through the HostOutput
    kConsole,         // CON: reads the standard input, writes as handle 1
    kSilent,          // AUX, PRN, the ports: no data; the bytes go to fd if a printer has one
  };

  struct Handle {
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

  // An exclusive lock on a tag file that this run writes, held on an fd of
  // its own until the end of the run.
  struct HeldLock {
    FileIdentity identity;
    int fd = -1;
  };

  static Handle silent_device(std::uint8_t access_code);
  DosResult read_any(std::uint16_t handle, std::span<unsigned char> into);
  DosResult read_disk_file(Handle& handle, std::span<unsigned char> into);
  // A pipe, a terminal or a host device opened by name.
  DosResult read_stream(Handle& handle, std::span<unsigned char> into);
  // The regular host file that a handle reaches: its own for a file, the
  // standard input's for CON.
  std::optional<FileIdentity> host_file_of(const Handle* handle) const;
  // The host file a handle holds, for the check that no open for output
  // reaches it: any but a character device.
  std::optional<FileIdentity> held_file_of(const Handle* handle) const;
  Handle* find(std::uint16_t handle);
  bool is_disk_file(const Handle& handle) const;
  // A gathered write that failed, handed to the late callback.
  void deliver(const std::optional<WriteGather::Failure>& failure);
  // A file written: what any handle on it read ahead is stale.
  void forget_read_ahead(Handle& written);
  DosResult write_through(Handle& handle, std::span<const unsigned char> from);
  // Standard output has turned out to be a file that a channel reaches:
  // from now on every write reaches the host as it is made.
  void write_everything_through();
  // The lowest free handle number from 5 on.
  DosResult add(Handle&& handle);
  DosResult open_host_file(const std::string& path, int flags, mode_t mode, std::uint8_t access);
  // The lock that an open for output takes on a regular file.
  std::optional<DosFailure> lock_for_output(int fd, const FileIdentity& identity);
  DosResult open_device(DosDevice device, std::uint8_t access);
  DosResult cut(Handle& handle);
  DosResult fail(std::uint16_t error);
  DosResult fail(const DosFailure& failure, bool on_character_device);

  HostOutput& standard_output_;
  std::function<void(const CriticalError&)> critical_;
  std::function<void(const LateWriteFailure&)> late_;
  bool gather_writes_;
  WriteGather gather_;
  bool aliased_ = false;  // two handles have reached one file
  std::map<std::uint16_t, Handle> handles_;
  std::array<std::pair<std::uint16_t, Handle*>, 2> recent_{};  // the handles found last
  std::vector<int> placeholders_;                    // /dev/null where a standard fd was closed
  std::optional<ConsoleInput> console_input_;        // what CON reads
  std::optional<FileIdentity> standard_input_file_;  // when it is a regular file
  std::optional<FileIdentity> standard_input_held_;  // when it is no character device
  std::vector<HeldLock> locks_;
  DiskReads::Block spare_block_;  // for the next disk file read
  // The handle last opened on CON for reading; kNoHandle when none is open.
  static constexpr std::uint16_t kNoHandle = 0xFFFF;
  std::uint16_t console_reader_ = kNoHandle;
  std::uint16_t extended_error_ = 0;
};

}  // namespace dirarad
