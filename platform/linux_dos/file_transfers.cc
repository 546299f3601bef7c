#include "platform/linux_dos/file_transfers.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/host/host_io.h"
#include "platform/linux_dos/host_devices.h"
#include "platform/linux_dos/host_errors.h"

namespace dirarad {

namespace {

constexpr std::uint16_t kLargestTransfer = std::numeric_limits<std::uint16_t>::max();

// A disk with little room left meets large writes differently from small
// ones (a file system reserves room for a large write that the small ones
// it stands for would not need): near the end of the room every write goes
// through as it comes, and fails where it would have failed.
constexpr std::uint64_t kRoomForGathering = 4 * 1024 * 1024;

bool nearly_full(int fd) {
  struct statvfs room {};
  return host::fstatvfs(fd, &room) == 0 &&
         static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < kRoomForGathering;
}

DosResult transferred(std::size_t count) { return DosResult{static_cast<std::uint16_t>(count), 0}; }

}  // namespace

FileTransfers::FileTransfers(DosHandles& handles, HostOutput& standard_output,
                             ConsoleInput& console_input, FailedCalls& failures,
                             std::function<void(const LateWriteFailure&)> late, bool gather_writes)
    : handles_(handles),
      standard_output_(standard_output),
      console_input_(console_input),
      failures_(failures),
      late_(std::move(late)),
      gather_writes_(gather_writes) {}

DosResult FileTransfers::read(std::uint16_t handle, std::span<unsigned char> into) {
  DosHandle* h = handles_.find(handle);
  if (h == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  if (h->access == access::kWrite) return failures_.fail(dos_error::kAccessDenied);
  into = into.first(std::min<std::size_t>(into.size(), kLargestTransfer));
  // CON's one-byte reads come one after another: served here, from what
  // was read ahead, without the other roads' work.
  if (h->target == Target::kConsole) {
    const ssize_t n = console_input_.read(into);
    if (n < 0) return failures_.fail(dos_failure_of_errno(errno), true);
    return transferred(static_cast<std::size_t>(n));
  }
  if (is_disk_file(*h)) return read_disk_file(*h, into);
  if (h->target == Target::kSilent) return {};
  return read_stream(*h, into);
}

DosResult FileTransfers::read_stream(DosHandle& h, std::span<unsigned char> into) {
  // DOS waits for the whole count a read asks of a device, so the host's
  // reads go on until it has come or the input ends. That may keep the
  // program waiting: what was written before reaches the host first, as
  // DOS made it, so that nothing is held back from a reader on the other
  // side or lost if the run is ended there.
  flush();
  standard_output_.flush();
  // As a blocking open of the FIFO would have, the first read waits for a
  // writer; until one has come, the host would answer the end of the data.
  if (h.awaits_writer) {
    h.awaits_writer = false;
    if (!host::wait_until_ready(h.fd, POLLIN)) {
      return failures_.fail(dos_failure_of_errno(errno), is_character_device(h.info));
    }
  }
  const host::Transfer read = host::read_all(h.fd, into);
  if (read.error != 0) {
    return failures_.fail(dos_failure_of_errno(read.error), is_character_device(h.info));
  }
  return transferred(read.count);
}

bool FileTransfers::gathered_into(const DosHandle& h) {
  if (!gather_.holds()) return false;
  const DosHandle* writer = handles_.find(gather_.handle());
  return writer != nullptr && writer->identity == h.identity;
}

DosResult FileTransfers::read_disk_file(DosHandle& h, std::span<unsigned char> into) {
  // A long run that draws nothing for a while still shows what it drew.
  standard_output_.show_if_due();
  // What was gathered for this file is read back from the host.
  if (gathered_into(h)) flush();
  if (!h.reads.has_block() && spare_block_) h.reads.give_block(std::move(spare_block_));
  const ssize_t n = h.reads.read(h.fd, h.position, into);
  if (n < 0) return failures_.fail(dos_failure_of_errno(errno), false);
  h.position += static_cast<std::uint64_t>(n);
  return transferred(static_cast<std::size_t>(n));
}

ByteReads FileTransfers::read_console_until(std::span<unsigned char> into,
                                            std::span<const unsigned char> stop) {
  into = into.first(std::min<std::size_t>(into.size(), kLargestTransfer));
  const ConsoleInput::Reads run = console_input_.read_until(into, stop);
  ByteReads reads{run.count, DosResult{static_cast<std::uint16_t>(run.last), 0}};
  if (run.last < 0) reads.last = failures_.fail(dos_failure_of_errno(errno), true);
  return reads;
}

DosResult FileTransfers::write(std::uint16_t handle, std::span<const unsigned char> from,
                               std::uint32_t tag) {
  DosHandle* h = handles_.find(handle);
  if (h == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  if (h->access == access::kRead) return failures_.fail(dos_error::kAccessDenied);
  from = from.first(std::min<std::size_t>(from.size(), kLargestTransfer));
  const DosResult all = transferred(from.size());
  if (h->target == Target::kStandardOutput || h->target == Target::kConsole) {
    standard_output_.write(from);
    return all;
  }
  if (h->fd < 0) return all;  // a device that takes every byte
  if (h->write_protected) return failures_.fail(dos_failure_of_errno(EROFS), false);
  if (from.empty()) return cut(*h);
  if (!is_disk_file(*h)) return write_through(*h, from);
  forget_read_ahead(*h);
  if (!gather_writes_) return write_through(*h, from);
  if (!gather_.holds() && nearly_full(h->fd)) return write_through(*h, from);
  if (!gather_.can_take(handle, h->position, from.size())) {
    flush();
    if (!gather_.can_take(handle, h->position, from.size())) return write_through(*h, from);
  }
  gather_.take(handle, h->fd, h->position, from, tag,
               {standard_output_.mark(), console_input_.served()});
  h->position += from.size();
  return all;
}

std::span<const unsigned char> FileTransfers::read_ahead(std::uint16_t handle) {
  const DosHandle* h = handles_.find(handle);
  if (h == nullptr || h->access == access::kWrite) return {};
  if (h->target == Target::kConsole) return console_input_.read_ahead();
  // What was gathered for the file is not in its block yet.
  if (!is_disk_file(*h) || gathered_into(*h)) return {};
  return h->reads.read_ahead(h->position);
}

bool FileTransfers::write_echoed_records(const EchoedRecords& lines) {
  const std::size_t count = lines.echo_ends.size();
  // Lines that were all dropped make no write: the file is not looked at.
  DosHandle* h = nullptr;
  if (count > 0) {
    h = handles_.find(lines.handle);
    if (h == nullptr || h->access == access::kRead || h->write_protected || !is_disk_file(*h) ||
        !gather_writes_) {
      return false;
    }
  }
  DosHandle* input = nullptr;
  if (lines.input.read != 0) {
    input = handles_.find(lines.input.handle);
    if (input == nullptr || (h != nullptr && input->identity == h->identity) ||
        read_ahead(lines.input.handle).size() < lines.input.read) {
      return false;
    }
  }
  if (count > 0) {
    // Room is made first, by writes that the host makes now; one that
    // fails is handed back before any of these lines is taken.
    if (!gather_.can_take(lines.handle, lines.offset, lines.records.size(), count) ||
        !standard_output_.window_takes(lines.echoes)) {
      flush();
      standard_output_.flush();
    }
    // The first write gathered is made only with room on the disk for it,
    // as write makes it.
    if (!gather_.can_take(lines.handle, lines.offset, lines.records.size(), count) ||
        (!gather_.holds() && nearly_full(h->fd))) {
      return false;
    }
    const HostOutput::Mark before = standard_output_.mark();
    if (!standard_output_.fill_window(lines.echoes)) return false;
    forget_read_ahead(*h);
    const bool reads_console = input != nullptr && input->target == Target::kConsole;
    gather_.take_records(lines.handle, h->fd, lines.offset, lines.records, lines.record_length,
                         lines.tag, {before, console_input_.served()}, lines.echo_ends,
                         reads_console ? lines.input_ends : std::span<const std::uint32_t>{});
    h->position = lines.offset + lines.records.size();
  }
  if (input != nullptr && input->target == Target::kConsole) {
    console_input_.serve(lines.input.read);
  } else if (input != nullptr) {
    input->position += lines.input.read;
  }
  return true;
}

// One write made as it comes: at the file position of a disk file, else
// where the host's stream stands. What the host took of a write that
// stopped on a full disk stays; DOS reports the rest as not written.
DosResult FileTransfers::write_through(DosHandle& handle, std::span<const unsigned char> from) {
  const bool disk = is_disk_file(handle);
  const host::Transfer written = disk ? host::write_all_at(handle.fd, from, handle.position)
                                      : host::write_all(handle.fd, from);
  if (disk) handle.position += written.count;
  const DosWrite dos = dos_write_of(from.size(), written.count, written.error);
  if (dos.failure) return failures_.fail(*dos.failure, is_character_device(handle.info));
  return transferred(dos.count);
}

// A write of no bytes cuts a file at its position; a device has none.
DosResult FileTransfers::cut(DosHandle& handle) {
  if (!S_ISREG(handle.type)) return {};
  flush();
  forget_read_ahead(handle);
  if (host::ftruncate(handle.fd, static_cast<off_t>(handle.position)) != 0) {
    return failures_.fail(dos_failure_of_errno(errno), false);
  }
  return {};
}

// A DOS device ignores the file position; a disk file's is DOS's own, and
// reaches the host with the next transfer.
DosResult FileTransfers::seek(std::uint16_t handle, std::uint32_t offset) {
  DosHandle* h = handles_.find(handle);
  if (h == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  if (is_disk_file(*h)) h->position = offset;
  return DosResult{static_cast<std::uint16_t>(offset & 0xFFFFu), 0};
}

void FileTransfers::deliver(const std::optional<WriteGather::Failure>& failure) {
  if (!failure) return;
  failures_.set_extended_error(failure->extended_error);
  // The text written after the failed write never shows (the display
  // goes back to where it stood), and the input read after it counts as
  // unread.
  standard_output_.drop_from(failure->marks.output);
  gather_.failure_handed_back();
  console_input_.rewind(failure->marks.input);
  if (late_) late_(failure->failure);
}

bool FileTransfers::take_buffers() {
  if (!spare_block_) spare_block_ = DiskReads::take_block();
  return spare_block_ && gather_.take_buffers() && console_input_.take_buffer();
}

void FileTransfers::flush() { deliver(gather_.flush()); }

std::optional<WriteGather::Failure> FileTransfers::flush_for_close(std::uint16_t handle) {
  if (gather_.holds() && gather_.handle() == handle) return gather_.flush();
  return std::nullopt;
}

void FileTransfers::closed(DosHandle& handle) {
  if (!spare_block_) spare_block_ = handle.reads.give_back_block();
}

void FileTransfers::write_out_on_signal() {
  standard_output_.write_out_on_signal(gather_.flush_on_signal());
}

void FileTransfers::write_everything_through() {
  flush();
  standard_output_.stop_gathering();
  gather_writes_ = false;
}

void FileTransfers::forget_read_ahead_of_others(const DosHandle& written) {
  for (auto& [number, handle] : handles_) {
    if (handle.identity == written.identity) handle.reads.drop();
  }
}

}  // namespace dirarad
