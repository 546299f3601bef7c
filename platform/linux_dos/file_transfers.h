// The transfers made through DOS handles on the host: the reads of disk
// files (disk_reads.h), of pipes and host devices, and of CON
// (console_input.h); the writes to disk files, gathered into large host
// writes (write_gather.h) or made as they come; seeks and cuts; and a
// gathered write that the host did not take whole handed back as the write
// within it would have failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "dos/dos.h"
#include "platform/linux_dos/console_input.h"
#include "platform/linux_dos/disk_reads.h"
#include "platform/linux_dos/dos_handles.h"
#include "platform/linux_dos/failed_calls.h"
#include "platform/linux_dos/write_gather.h"
#include "platform/terminal/host_output.h"

namespace dirarad {

class FileTransfers {
 public:
  // late is called with a gathered write that failed, from the call that
  // finds it out. Writes are gathered only when gather_writes.
  FileTransfers(DosHandles& handles, HostOutput& standard_output, ConsoleInput& console_input,
                FailedCalls& failures, std::function<void(const LateWriteFailure&)> late,
                bool gather_writes);
  FileTransfers(const FileTransfers&) = delete;
  FileTransfers& operator=(const FileTransfers&) = delete;

  DosResult read(std::uint16_t handle, std::span<unsigned char> into);
  // One-byte reads of CON until a stop byte, served from what was read
  // ahead.
  ByteReads read_console_until(std::span<unsigned char> into, std::span<const unsigned char> stop);
  // Kept whole and out of line: a record write is the run's most frequent
  // call, and the gather's take is best built into it.
  [[gnu::noinline]] DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                                    std::uint32_t tag);
  // What a handle's next reads deliver without a host read: CON's block,
  // or a disk file's.
  std::span<const unsigned char> read_ahead(std::uint16_t handle);
  // The lines' echoes into standard output's window and their records
  // joined to the held writes of their file, each with the marks of its
  // own write, and the reads of their input served from what was read
  // ahead, when all of them can be: else false, with nothing done. Room is
  // made by writing what was held.
  bool write_echoed_records(const EchoedRecords& lines);
  DosResult seek(std::uint16_t handle, std::uint32_t offset);

  // The buffers of the reads and writes: false when the host refuses them.
  bool take_buffers();
  // Makes every gathered write on the host; one that failed is handed
  // back.
  void flush();
  // At the end, before the handles' fds are closed: the gathered writes
  // made, with nobody left to hear of a failure; what the host takes stays.
  void flush_at_end() { gather_.flush(); }
  // Before a handle's close: its gathered writes made, and the first that
  // failed, to be handed back once the handle is gone.
  std::optional<WriteGather::Failure> flush_for_close(std::uint16_t handle);
  // A gathered write that failed, handed to the late callback: the extended
  // error set, standard output and the display sent back to its marks,
  // CON's input rewound.
  void deliver(const std::optional<WriteGather::Failure>& failure);
  // A handle closed: its read-ahead block serves the next disk file.
  void closed(DosHandle& handle);
  // Standard output has turned out to be a file that a channel reaches:
  // from now on every write reaches the host as it is made.
  void write_everything_through();
  // In a fatal signal's or a stop's handler: the gathered writes made, then
  // a terminal's held bytes written, up to the first write that failed.
  void write_out_on_signal();

 private:
  DosResult read_disk_file(DosHandle& handle, std::span<unsigned char> into);
  // Whether writes to the handle's host file are gathered.
  bool gathered_into(const DosHandle& handle);
  // A pipe, a terminal or a host device opened by name.
  DosResult read_stream(DosHandle& handle, std::span<unsigned char> into);
  DosResult write_through(DosHandle& handle, std::span<const unsigned char> from);
  DosResult cut(DosHandle& handle);
  // A file written: what any handle on it read ahead is stale.
  void forget_read_ahead(DosHandle& written) {
    written.reads.drop();
    if (handles_.aliased()) forget_read_ahead_of_others(written);
  }
  void forget_read_ahead_of_others(const DosHandle& written);

  DosHandles& handles_;
  HostOutput& standard_output_;
  ConsoleInput& console_input_;
  FailedCalls& failures_;
  std::function<void(const LateWriteFailure&)> late_;
  bool gather_writes_;
  WriteGather gather_;
  DiskReads::Block spare_block_;  // for the next disk file read
};

}  // namespace dirarad
