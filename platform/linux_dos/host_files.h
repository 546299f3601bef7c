// DOS's file services on the Linux host: the handles (dos_handles.h) and
// what each reaches (a host file, standard output, CON, a device), the
// open, create and close of files (host_file_open.h) and devices, and the
// transfers made through them (file_transfers.h), with the host's errors
// turned into DOS error codes and critical errors. Drive C: is the host's
// root, the working directory its current directory
// (platform/linux_dos/host_names.h); the devices are in
// platform/linux_dos/host_devices.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "platform/host/file_identity.h"
#include "platform/linux_dos/console_input.h"
#include "platform/linux_dos/dos_handles.h"
#include "platform/linux_dos/failed_calls.h"
#include "platform/linux_dos/file_transfers.h"
#include "platform/linux_dos/host_file_open.h"
#include "platform/linux_dos/host_names.h"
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
    if (handle == console_reader_ && into.size() == 1 && console_input_.read_one(into[0])) {
      return DosResult{1, 0};
    }
    return transfers_.read(handle, into);
  }
  // One-byte reads of CON until a stop byte (1 to 4 of them), served from
  // what was read ahead; nothing for any other handle, whose reads are
  // made one by one.
  std::optional<ByteReads> read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                                            std::span<const unsigned char> stop);
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag = kNoTag) {
    return transfers_.write(handle, from, tag);
  }
  DosResult seek(std::uint16_t handle, std::uint32_t offset) {
    return transfers_.seek(handle, offset);
  }
  // What a handle's next reads deliver without a host read.
  std::span<const unsigned char> read_ahead(std::uint16_t handle) {
    return transfers_.read_ahead(handle);
  }
  // The lines' reads, echoes and records all made at once, when they can
  // be: else false, with nothing done (see FileTransfers).
  bool write_echoed_records(const EchoedRecords& lines) {
    return transfers_.write_echoed_records(lines);
  }
  DosResult device_information(std::uint16_t handle);
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info);
  DosResult handle_is_remote(std::uint16_t handle);
  std::uint16_t extended_error() const { return failures_.extended_error(); }
  // Whether the host file that a DOS name reaches, links followed, is the
  // one an open handle holds: a regular file, a FIFO or a socket;
  // character devices are never the same file.
  bool same_file(std::string_view name, std::uint16_t handle);
  // The buffers of the reads and writes, taken before the run opens a
  // file: false when the host refuses them.
  bool take_buffers() { return transfers_.take_buffers(); }
  // Makes every gathered write on the host.
  void flush() { transfers_.flush(); }
  // In a fatal signal's or a stop's handler: the gathered writes made, then
  // a terminal's held bytes written, up to the first write that failed.
  void write_out_on_signal() { transfers_.write_out_on_signal(); }
  // The standard input's offset where byte-by-byte reads of CON would have
  // left it, for the end of the program.
  void give_back_standard_input() { console_input_.give_back_offset(); }

 private:
  // The regular host file that a handle reaches: its own for a file, the
  // standard input's for CON.
  std::optional<FileIdentity> host_file_of(const DosHandle* handle) const;
  // The host file a handle holds, for the check that no open for output
  // reaches it: any but a character device.
  std::optional<FileIdentity> held_file_of(const DosHandle* handle) const;
  // The lowest free handle number from 5 on.
  DosResult add(DosHandle&& handle);
  DosResult open_file(const std::string& path, int flags, mode_t mode, std::uint8_t access);
  DosResult open_device(DosDevice device, std::uint8_t access);

  HostOutput& standard_output_;
  FailedCalls failures_;
  DosHandles handles_;
  // /dev/null where a standard fd was closed, held before anything else
  // opens an fd.
  std::vector<int> placeholders_;
  ConsoleInput console_input_;  // what CON reads
  FileTransfers transfers_;
  OutputLocks locks_;
  std::optional<FileIdentity> standard_input_file_;  // when it is a regular file
  std::optional<FileIdentity> standard_input_held_;  // when it is no character device
  // The handle last opened on CON for reading; kNoHandle when none is open.
  static constexpr std::uint16_t kNoHandle = 0xFFFF;
  std::uint16_t console_reader_ = kNoHandle;
};

}  // namespace dirarad
