#include "platform/linux_dos/host_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/host/host_io.h"
#include "platform/linux_dos/host_devices.h"

namespace dirarad {

namespace {

constexpr std::uint8_t kOnlyDrive = kOnlyDriveLetter - 'A';  // 0 for A
constexpr std::uint8_t kDefaultDrive = 0;
constexpr std::uint16_t kFirstHandleByName = 5;
constexpr std::uint16_t kLargestTransfer = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint16_t kInvalidAccessCode = 12;
constexpr std::uint16_t kReadOnlyAttribute = 0x01;

int open_flags(std::uint8_t access_code) {
  switch (access_code) {
    case access::kRead:
      return O_RDONLY;
    case access::kWrite:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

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

// A DOS device ignores the file position; only disks have one.
bool has_position(mode_t type) { return S_ISREG(type) || S_ISBLK(type); }

DosResult transferred(std::size_t count) { return DosResult{static_cast<std::uint16_t>(count), 0}; }

}  // namespace

HostFiles::HostFiles(HostOutput& standard_output,
                     std::function<void(const CriticalError&)> critical,
                     std::function<void(const LateWriteFailure&)> late, FileWrites writes)
    : standard_output_(standard_output),
      critical_(std::move(critical)),
      late_(std::move(late)),
      gather_writes_(writes == FileWrites::kGathered && standard_output.gathering()) {
  // A standard fd that the host left closed would be the next file's fd,
  // and the console text would land in it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (host::fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    const int placeholder = host::open(kNullDevicePath, O_RDWR, 0);
    if (placeholder >= 0) placeholders_.push_back(placeholder);
  }
  const auto standard = [](Target target, int fd) {
    Handle handle;
    handle.target = target;
    handle.fd = fd;
    struct stat status {};
    if (host::fstat(fd, &status) == 0) {
      handle.info = device_information_of(fd, status);
      handle.type = status.st_mode & S_IFMT;
      handle.identity = identity_of(status);
    }
    // A file the shell handed over may have been read or written before.
    if (has_position(handle.type)) {
      const off_t at = host::lseek(fd, 0, SEEK_CUR);
      if (at > 0) handle.position = static_cast<std::uint64_t>(at);
    }
    return handle;
  };
  // What CON reads: before it waits for input, what was written reaches
  // the host.
  console_input_.emplace(
      STDIN_FILENO,
      [this] {
        flush();
        standard_output_.flush();
      },
      [this] { return standard_output_.typed_line_screen(); });
  handles_[0] = standard(Target::kHostFile, STDIN_FILENO);
  if (S_ISREG(handles_[0].type)) standard_input_file_ = handles_[0].identity;
  if (handles_[0].type != 0 && !S_ISCHR(handles_[0].type)) {
    standard_input_held_ = handles_[0].identity;
  }
  handles_[1] = standard(Target::kStandardOutput, standard_output.fd());
  handles_[2] = standard(Target::kHostFile, STDERR_FILENO);
  handles_[3] = silent_device(access::kReadWrite);  // AUX
  handles_[4] = silent_device(access::kReadWrite);  // PRN
}

HostFiles::~HostFiles() {
  // Nobody is left to hear of a failure now: what the host takes stays.
  gather_.flush();
  for (const auto& [number, handle] : handles_) {
    if (handle.owned) host::close(handle.fd);
  }
  for (const int fd : placeholders_) host::close(fd);
  for (const HeldLock& lock : locks_) host::close(lock.fd);
}

// A device with no host file behind it: it gives no data and takes all.
HostFiles::Handle HostFiles::silent_device(std::uint8_t access_code) {
  Handle handle;
  handle.target = Target::kSilent;
  handle.access = access_code;
  handle.info = kOtherDevice;
  handle.type = S_IFCHR;
  return handle;
}

// A conversion goes from its input's handle to the tag file's and back,
// call after call: the two found last are kept.
HostFiles::Handle* HostFiles::find(std::uint16_t handle) {
  for (const auto& [number, found] : recent_) {
    if (found != nullptr && number == handle) return found;
  }
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return nullptr;
  recent_[1] = recent_[0];
  recent_[0] = {handle, &it->second};
  return &it->second;
}

DosResult HostFiles::fail(std::uint16_t error) { return fail(dos_failure_of_code(error), false); }

DosResult HostFiles::fail(const DosFailure& failure, bool on_character_device) {
  extended_error_ = failure.extended;
  if (failure.critical) critical_(CriticalError{*failure.critical, on_character_device});
  return DosResult{0, failure.error};
}

DosResult HostFiles::add(Handle&& handle) {
  std::uint16_t number = kFirstHandleByName;
  for (auto it = handles_.lower_bound(number); it != handles_.end() && it->first == number; ++it) {
    if (number == std::numeric_limits<std::uint16_t>::max()) {
      if (handle.owned) host::close(handle.fd);
      return fail(dos_error::kTooManyOpenFiles);
    }
    ++number;
  }
  // A file that two handles reach: what one writes, the other reads.
  if (has_position(handle.type)) {
    for (const auto& [other_number, other] : handles_) {
      if (has_position(other.type) && other.identity == handle.identity) aliased_ = true;
    }
    // Standard output into a file that a channel also reads or writes: the
    // bytes of both reach it one DOS call at a time, in the order DOS made
    // them.
    if (host_file_of(find(1)) == handle.identity) {
      write_everything_through();
      handle.reads.read_direct();
    }
  }
  handles_[number] = std::move(handle);
  return DosResult{number, 0};
}

std::uint8_t HostFiles::current_drive() const { return kOnlyDrive; }

DosResult HostFiles::current_directory(std::uint8_t drive, std::string& path) {
  if (drive != kDefaultDrive && drive != kOnlyDrive + 1) return fail(dos_error::kInvalidDrive);
  // A working directory that the host cannot name is no drive DOS knows.
  const std::optional<std::string> current = dos_current_directory();
  if (!current) return fail(dos_error::kInvalidDrive);
  path = *current;
  return {};
}

DosResult HostFiles::open(std::string_view name, std::uint8_t access_code) {
  if (access_code > access::kReadWrite) return fail(kInvalidAccessCode);
  // The writes made before the open reach the host first: the file opened
  // may be one of theirs.
  flush();
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access_code);
  if (!host.exists) return fail(dos_error::kFileNotFound);
  return open_host_file(host.path, open_flags(access_code), 0, access_code);
}

// An existing entry that matches is the file; else a new file gets the
// spelling of the name. A create follows an open that found no file: one
// that is there after all (it came in between, or the host did not tell
// it) is kept as it is, never cut: an output channel cuts its file at its
// close all the same, and a file in record mode keeps what it holds.
DosResult HostFiles::create(std::string_view name, std::uint16_t attributes) {
  flush();
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access::kReadWrite);
  // A FIFO that is there after all is not opened: a reader that came and
  // went would let go what its writer had sent, and the next open would
  // wait for a writer that has gone.
  struct stat status {};
  if (host.exists && host::stat(host.path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    return add(silent_device(access::kReadWrite));
  }
  const mode_t mode = (attributes & kReadOnlyAttribute) != 0 ? 0444 : 0666;
  return open_host_file(host.path, O_RDWR | O_CREAT, mode, access::kReadWrite);
}

DosResult HostFiles::open_host_file(const std::string& path, int flags, mode_t mode,
                                    std::uint8_t access_code) {
  // A FIFO or a pipe reached by its name: the converter never writes what
  // it reads, and a reader that held a write end itself would never meet
  // the end of the data. No open of one waits: one for writing that finds
  // no reader fails at once, and one for reading waits at its first read.
  // A name that the host cannot tell about is not opened blindly: only a
  // file that a create is to make may be missing.
  struct stat reached {};
  if (host::stat(path.c_str(), &reached) != 0 && (errno != ENOENT || (flags & O_CREAT) == 0)) {
    const int error = errno;
    return fail(dos_failure_of_errno(error), false);
  }
  const bool fifo = S_ISFIFO(reached.st_mode);
  if (fifo) {
    if ((flags & O_ACCMODE) == O_RDWR) {
      flags = (flags & ~O_ACCMODE) | O_RDONLY;
      access_code = access::kRead;
    }
    flags |= O_NONBLOCK;
  }
  int fd = host::open(path.c_str(), flags, mode);
  // DOS opens a file on a write-protected disk for writing as well; only a
  // write to it meets the write protection.
  bool write_protected = false;
  if (fd < 0 && errno == EROFS && (flags & O_CREAT) == 0 && (flags & O_ACCMODE) != O_RDONLY) {
    fd = host::open(path.c_str(), O_RDONLY, mode);
    write_protected = fd >= 0;
  }
  if (fd < 0) {
    const int error = errno;
    return fail(dos_failure_of_errno(error), names_character_device(path));
  }
  struct stat status {};
  if (host::fstat(fd, &status) != 0) {
    const int error = errno;
    host::close(fd);
    return fail(dos_failure_of_errno(error), false);
  }
  // DOS opens no directory as a file.
  if (S_ISDIR(status.st_mode)) {
    host::close(fd);
    return fail(dos_error::kAccessDenied);
  }
  if (fifo) {
    const int status_flags = host::fcntl(fd, F_GETFL, 0);
    if (status_flags < 0 || host::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      host::close(fd);
      return fail(dos_failure_of_errno(error), false);
    }
  }
  const FileIdentity identity = identity_of(status);
  if (access_code == access::kWrite && S_ISREG(status.st_mode)) {
    if (const auto refused = lock_for_output(fd, identity)) {
      host::close(fd);
      return fail(*refused, false);
    }
  }
  Handle handle;
  handle.write_protected = write_protected;
  handle.awaits_writer = S_ISFIFO(status.st_mode) && access_code != access::kWrite;
  handle.fd = fd;
  handle.owned = true;
  handle.access = access_code;
  handle.info = device_information_of(fd, status);
  handle.type = status.st_mode & S_IFMT;
  handle.identity = identity;
  return add(std::move(handle));
}

// Two runs that wrote one tag file at once would mix their records: the
// second is refused as DOS refused a file in use, and cuts nothing. The
// lock stays until the end of the run, on an fd of its own, so that the
// run's own later opens of the file go on; a host that cannot lock the
// file goes on without.
std::optional<DosFailure> HostFiles::lock_for_output(int fd, const FileIdentity& identity) {
  for (const HeldLock& lock : locks_) {
    if (lock.identity == identity) return std::nullopt;
  }
  if (host::flock(fd, LOCK_EX | LOCK_NB) != 0) return dos_failure_of_lock(errno);
  const int kept = host::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return dos_failure_of_errno(errno);
  locks_.push_back({identity, kept});
  return std::nullopt;
}

DosResult HostFiles::open_device(DosDevice device, std::uint8_t access_code) {
  if (device == DosDevice::kNul) {
    return open_host_file(kNullDevicePath, open_flags(access_code), 0, access_code);
  }
  Handle handle = silent_device(access_code);
  if (device == DosDevice::kCon) {
    handle.target = Target::kConsole;
    handle.info = kConsoleDevice;
    // CON reading a file that standard output writes meets its own text.
    if (const auto input = host_file_of(&handle); input && input == host_file_of(find(1))) {
      write_everything_through();
      console_input_->read_direct();
    }
  }
  // A printer that is installed writes to its host device; the other
  // devices (AUX, PRN, the serial ports) take every byte and give none.
  if (const int printer = printer_of(device); printer != 0 && printer_port(printer) != 0) {
    handle.fd = open_printer(printer);
    if (handle.fd < 0) return fail(dos_failure_of_errno(errno), true);
    handle.owned = true;
  }
  const bool reads_console = handle.target == Target::kConsole && access_code != access::kWrite;
  const DosResult added = add(std::move(handle));
  if (added.ok() && reads_console) console_reader_ = added.value;
  return added;
}

// A close that fails has still given the handle and its fd up. Its
// gathered writes are made first; one that failed is told once the handle
// is gone.
DosResult HostFiles::close(std::uint16_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return fail(dos_error::kInvalidHandle);
  std::optional<WriteGather::Failure> late;
  if (gather_.holds() && gather_.handle() == handle) late = gather_.flush();
  Handle closed = std::move(it->second);
  handles_.erase(it);
  if (!spare_block_) spare_block_ = closed.reads.give_back_block();
  recent_ = {};
  if (handle == console_reader_) console_reader_ = kNoHandle;
  const bool refused = closed.owned && host::close(closed.fd) != 0;
  const int error = errno;
  deliver(late);
  if (refused) return fail(dos_failure_of_errno(error), is_character_device(closed.info));
  return {};
}

DosResult HostFiles::read_any(std::uint16_t handle, std::span<unsigned char> into) {
  Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (h->access == access::kWrite) return fail(dos_error::kAccessDenied);
  into = into.first(std::min<std::size_t>(into.size(), kLargestTransfer));
  // CON's one-byte reads come one after another: served here, from what
  // was read ahead, without the other roads' work.
  if (h->target == Target::kConsole) {
    const ssize_t n = console_input_->read(into);
    if (n < 0) return fail(dos_failure_of_errno(errno), true);
    return transferred(static_cast<std::size_t>(n));
  }
  if (is_disk_file(*h)) return read_disk_file(*h, into);
  if (h->target == Target::kSilent) return {};
  return read_stream(*h, into);
}

DosResult HostFiles::read_stream(Handle& h, std::span<unsigned char> into) {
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
      return fail(dos_failure_of_errno(errno), is_character_device(h.info));
    }
  }
  const host::Transfer read = host::read_all(h.fd, into);
  if (read.error != 0) return fail(dos_failure_of_errno(read.error), is_character_device(h.info));
  return transferred(read.count);
}

DosResult HostFiles::read_disk_file(Handle& h, std::span<unsigned char> into) {
  // A long run that draws nothing for a while still shows what it drew.
  standard_output_.show_if_due();
  // What was gathered for this file is read back from the host.
  if (gather_.holds()) {
    const Handle* writer = find(gather_.handle());
    if (writer != nullptr && writer->identity == h.identity) flush();
  }
  if (!h.reads.has_block() && spare_block_) h.reads.give_block(std::move(spare_block_));
  const ssize_t n = h.reads.read(h.fd, h.position, into);
  if (n < 0) return fail(dos_failure_of_errno(errno), false);
  h.position += static_cast<std::uint64_t>(n);
  return transferred(static_cast<std::size_t>(n));
}

std::optional<ByteReads> HostFiles::read_bytes_until(std::uint16_t handle,
                                                     std::span<unsigned char> into,
                                                     std::span<const unsigned char> stop) {
  constexpr std::size_t kMostStopBytes = 4;
  if (handle != console_reader_ || stop.empty() || stop.size() > kMostStopBytes) {
    return std::nullopt;
  }
  into = into.first(std::min<std::size_t>(into.size(), kLargestTransfer));
  const ConsoleInput::Reads run = console_input_->read_until(into, stop);
  ByteReads reads{run.count, DosResult{static_cast<std::uint16_t>(run.last), 0}};
  if (run.last < 0) reads.last = fail(dos_failure_of_errno(errno), true);
  return reads;
}

DosResult HostFiles::write(std::uint16_t handle, std::span<const unsigned char> from,
                           std::uint32_t tag) {
  Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (h->access == access::kRead) return fail(dos_error::kAccessDenied);
  from = from.first(std::min<std::size_t>(from.size(), kLargestTransfer));
  const DosResult all = transferred(from.size());
  if (h->target == Target::kStandardOutput || h->target == Target::kConsole) {
    standard_output_.write(from);
    return all;
  }
  if (h->fd < 0) return all;  // a device that takes every byte
  if (h->write_protected) return fail(dos_failure_of_errno(EROFS), false);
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
               {standard_output_.mark(), console_input_->served()});
  h->position += from.size();
  return all;
}

bool HostFiles::write_echoed_records(const EchoedRecords& lines) {
  Handle* h = find(lines.handle);
  if (h == nullptr || h->access == access::kRead || h->write_protected || !is_disk_file(*h) ||
      !gather_writes_) {
    return false;
  }
  // Only after a write that the gather already holds: the first one is
  // made on its own, with the look at the disk's room that it needs.
  const std::size_t count = lines.echo_ends.size();
  if (!gather_.holds() ||
      !gather_.can_take(lines.handle, lines.offset, lines.records.size(), count)) {
    return false;
  }
  const HostOutput::Mark before = standard_output_.mark();
  if (!standard_output_.fill_window(lines.echoes)) return false;
  forget_read_ahead(*h);
  gather_.take_records(lines.records, lines.record_length, lines.tag,
                       {before, console_input_->served()}, lines.echo_ends);
  h->position = lines.offset + lines.records.size();
  return true;
}

// One write made as it comes: at the file position of a disk file, else
// where the host's stream stands. What the host took of a write that
// stopped on a full disk stays; DOS reports the rest as not written.
DosResult HostFiles::write_through(Handle& handle, std::span<const unsigned char> from) {
  const bool disk = is_disk_file(handle);
  const host::Transfer written = disk ? host::write_all_at(handle.fd, from, handle.position)
                                      : host::write_all(handle.fd, from);
  if (disk) handle.position += written.count;
  const DosWrite dos = dos_write_of(from.size(), written.count, written.error);
  if (dos.failure) return fail(*dos.failure, is_character_device(handle.info));
  return transferred(dos.count);
}

// A write of no bytes cuts a file at its position; a device has none.
DosResult HostFiles::cut(Handle& handle) {
  if (!S_ISREG(handle.type)) return {};
  flush();
  forget_read_ahead(handle);
  if (host::ftruncate(handle.fd, static_cast<off_t>(handle.position)) != 0) {
    return fail(dos_failure_of_errno(errno), false);
  }
  return {};
}

bool HostFiles::is_disk_file(const Handle& handle) const {
  return handle.target == Target::kHostFile && has_position(handle.type);
}

void HostFiles::deliver(const std::optional<WriteGather::Failure>& failure) {
  if (!failure) return;
  extended_error_ = failure->extended_error;
  // The text written after the failed write never shows (the display
  // goes back to where it stood), and the input read after it counts as
  // unread.
  standard_output_.drop_from(failure->marks.output);
  console_input_->rewind(failure->marks.input);
  if (late_) late_(failure->failure);
}

bool HostFiles::take_buffers() {
  if (!spare_block_) spare_block_ = DiskReads::take_block();
  return spare_block_ && gather_.take_buffers() && console_input_->take_buffer();
}

void HostFiles::flush() { deliver(gather_.flush()); }

void HostFiles::write_out_on_signal() {
  standard_output_.write_out_on_signal(gather_.flush_on_signal());
}

void HostFiles::give_back_standard_input() { console_input_->give_back_offset(); }

void HostFiles::write_everything_through() {
  flush();
  standard_output_.stop_gathering();
  gather_writes_ = false;
}

void HostFiles::forget_read_ahead(Handle& written) {
  written.reads.drop();
  if (!aliased_) return;
  for (auto& [number, handle] : handles_) {
    if (handle.identity == written.identity) handle.reads.drop();
  }
}

// A DOS device ignores the file position; a disk file's is DOS's own, and
// reaches the host with the next transfer.
DosResult HostFiles::seek(std::uint16_t handle, std::uint32_t offset) {
  Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (is_disk_file(*h)) h->position = offset;
  return DosResult{static_cast<std::uint16_t>(offset & 0xFFFFu), 0};
}

DosResult HostFiles::device_information(std::uint16_t handle) {
  const Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  return DosResult{h->info, 0};
}

// Only a device has a mode to set (raw or cooked); a file refuses it.
DosResult HostFiles::set_device_information(std::uint16_t handle, std::uint16_t info) {
  Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (!is_character_device(h->info)) return fail(dos_error::kInvalidFunction);
  h->info = static_cast<std::uint16_t>((h->info & 0xFF00u) | (info & 0x00FFu) |
                                       device_info::kCharacterDevice);
  return {};
}

// No handle is on a network.
DosResult HostFiles::handle_is_remote(std::uint16_t handle) {
  if (find(handle) == nullptr) return fail(dos_error::kInvalidHandle);
  return {};
}

// Only regular files count: a pipe or a device holds no content that a
// cut could destroy.
std::optional<FileIdentity> HostFiles::host_file_of(const Handle* handle) const {
  if (handle == nullptr || handle->target == Target::kSilent) return std::nullopt;
  if (handle->target == Target::kConsole) return standard_input_file_;
  if (!S_ISREG(handle->type)) return std::nullopt;
  return handle->identity;
}

std::optional<FileIdentity> HostFiles::held_file_of(const Handle* handle) const {
  if (handle == nullptr || handle->target == Target::kSilent) return std::nullopt;
  if (handle->target == Target::kConsole) return standard_input_held_;
  if (handle->type == 0 || S_ISCHR(handle->type)) return std::nullopt;
  return handle->identity;
}

// By the host file itself, before anything opens it: an open would already
// cut nothing, but it would lock the file, or open a FIFO that the run
// itself reads.
bool HostFiles::same_file(std::string_view name, std::uint16_t handle) {
  const auto held = held_file_of(find(handle));
  if (!held) return false;
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0 || host.device != DosDevice::kNone || !host.exists) return false;
  struct stat status {};
  if (host::stat(host.path.c_str(), &status) != 0 || S_ISCHR(status.st_mode)) return false;
  return identity_of(status) == *held;
}

}  // namespace dirarad
