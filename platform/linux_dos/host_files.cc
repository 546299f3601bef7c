#include "platform/linux_dos/host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/host_io.h"
#include "platform/linux_dos/host_devices.h"

namespace dirarad {

namespace {

constexpr std::uint8_t kOnlyDrive = kOnlyDriveLetter - 'A';  // 0 for A
constexpr std::uint8_t kDefaultDrive = 0;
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

// A standard fd that the host left closed would be the next file's fd,
// and the console text would land in it.
std::vector<int> hold_closed_standard_fds() {
  std::vector<int> placeholders;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (host::fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    const int placeholder = host::open(kNullDevicePath, O_RDWR, 0);
    if (placeholder >= 0) placeholders.push_back(placeholder);
  }
  return placeholders;
}

DosHandle standard_handle(Target target, int fd) {
  DosHandle handle;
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
}

}  // namespace

HostFiles::HostFiles(HostOutput& standard_output,
                     std::function<void(const CriticalError&)> critical,
                     std::function<void(const LateWriteFailure&)> late, FileWrites writes)
    : standard_output_(standard_output),
      failures_(std::move(critical)),
      placeholders_(hold_closed_standard_fds()),
      // What CON reads: before it waits for input, what was written
      // reaches the host.
      console_input_(
          STDIN_FILENO,
          [this] {
            flush();
            standard_output_.flush();
          },
          [this] { return standard_output_.typed_line_screen(); }),
      transfers_(handles_, standard_output, console_input_, failures_, std::move(late),
                 writes == FileWrites::kGathered && standard_output.gathering()) {
  handles_.put(0, standard_handle(Target::kHostFile, STDIN_FILENO));
  const DosHandle& input = *handles_.find(0);
  if (S_ISREG(input.type)) standard_input_file_ = input.identity;
  if (input.type != 0 && !S_ISCHR(input.type)) standard_input_held_ = input.identity;
  handles_.put(1, standard_handle(Target::kStandardOutput, standard_output.fd()));
  handles_.put(2, standard_handle(Target::kHostFile, STDERR_FILENO));
  handles_.put(3, silent_device(access::kReadWrite));  // AUX
  handles_.put(4, silent_device(access::kReadWrite));  // PRN
}

HostFiles::~HostFiles() {
  transfers_.flush_at_end();
  for (const auto& [number, handle] : handles_) {
    if (handle.owned) host::close(handle.fd);
  }
  for (const int fd : placeholders_) host::close(fd);
}

DosResult HostFiles::add(DosHandle&& handle) {
  const std::optional<std::uint16_t> number = handles_.free_number();
  if (!number) {
    if (handle.owned) host::close(handle.fd);
    return failures_.fail(dos_error::kTooManyOpenFiles);
  }
  // Standard output into a file that a channel also reads or writes: the
  // bytes of both reach it one DOS call at a time, in the order DOS made
  // them.
  if (has_position(handle.type) && host_file_of(handles_.find(1)) == handle.identity) {
    transfers_.write_everything_through();
    handle.reads.read_direct();
  }
  handles_.put(*number, std::move(handle));
  return DosResult{*number, 0};
}

std::uint8_t HostFiles::current_drive() const { return kOnlyDrive; }

DosResult HostFiles::current_directory(std::uint8_t drive, std::string& path) {
  if (drive != kDefaultDrive && drive != kOnlyDrive + 1) {
    return failures_.fail(dos_error::kInvalidDrive);
  }
  // A working directory that the host cannot name is no drive DOS knows.
  const std::optional<std::string> current = dos_current_directory();
  if (!current) return failures_.fail(dos_error::kInvalidDrive);
  path = *current;
  return {};
}

DosResult HostFiles::open(std::string_view name, std::uint8_t access_code) {
  if (access_code > access::kReadWrite) return failures_.fail(kInvalidAccessCode);
  // The writes made before the open reach the host first: the file opened
  // may be one of theirs.
  flush();
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return failures_.fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access_code);
  if (!host.exists) return failures_.fail(dos_error::kFileNotFound);
  return open_file(host.path, open_flags(access_code), 0, access_code);
}

// An existing entry that matches is the file; else a new file gets the
// spelling of the name. A create follows an open that found no file: one
// that is there after all (it came in between, or the host did not tell
// it) is kept as it is, never cut: an output channel cuts its file at its
// close all the same, and a file in record mode keeps what it holds.
DosResult HostFiles::create(std::string_view name, std::uint16_t attributes) {
  flush();
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return failures_.fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access::kReadWrite);
  // A FIFO that is there after all is not opened (host_file_open.h).
  const mode_t mode = (attributes & kReadOnlyAttribute) != 0 ? 0444 : 0666;
  return open_file(host.path, O_RDWR | O_CREAT, mode, access::kReadWrite);
}

DosResult HostFiles::open_file(const std::string& path, int flags, mode_t mode,
                               std::uint8_t access_code) {
  HostFileOpened opened = open_host_file(path, flags, mode, access_code, locks_);
  if (opened.failure.error != 0) return failures_.fail(opened.failure, opened.on_character_device);
  return add(std::move(opened.handle));
}

DosResult HostFiles::open_device(DosDevice device, std::uint8_t access_code) {
  if (device == DosDevice::kNul) {
    return open_file(kNullDevicePath, open_flags(access_code), 0, access_code);
  }
  DosHandle handle = silent_device(access_code);
  if (device == DosDevice::kCon) {
    handle.target = Target::kConsole;
    handle.info = kConsoleDevice;
    // CON reading a file that standard output writes meets its own text.
    if (const auto input = host_file_of(&handle);
        input && input == host_file_of(handles_.find(1))) {
      transfers_.write_everything_through();
      console_input_.read_direct();
    }
  }
  // A printer that is installed writes to its host device; the other
  // devices (AUX, PRN, the serial ports) take every byte and give none.
  if (const int printer = printer_of(device); printer != 0 && printer_port(printer) != 0) {
    handle.fd = open_printer(printer);
    if (handle.fd < 0) return failures_.fail(dos_failure_of_errno(errno), true);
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
  if (handles_.find(handle) == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  const std::optional<WriteGather::Failure> late = transfers_.flush_for_close(handle);
  DosHandle closed = *handles_.take(handle);
  transfers_.closed(closed);
  if (handle == console_reader_) console_reader_ = kNoHandle;
  const bool refused = closed.owned && host::close(closed.fd) != 0;
  const int error = errno;
  transfers_.deliver(late);
  if (refused) return failures_.fail(dos_failure_of_errno(error), is_character_device(closed.info));
  return {};
}

std::optional<ByteReads> HostFiles::read_bytes_until(std::uint16_t handle,
                                                     std::span<unsigned char> into,
                                                     std::span<const unsigned char> stop) {
  constexpr std::size_t kMostStopBytes = 4;
  if (handle != console_reader_ || stop.empty() || stop.size() > kMostStopBytes) {
    return std::nullopt;
  }
  return transfers_.read_console_until(into, stop);
}

DosResult HostFiles::device_information(std::uint16_t handle) {
  const DosHandle* h = handles_.find(handle);
  if (h == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  return DosResult{h->info, 0};
}

// Only a device has a mode to set (raw or cooked); a file refuses it.
DosResult HostFiles::set_device_information(std::uint16_t handle, std::uint16_t info) {
  DosHandle* h = handles_.find(handle);
  if (h == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  if (!is_character_device(h->info)) return failures_.fail(dos_error::kInvalidFunction);
  h->info = static_cast<std::uint16_t>((h->info & 0xFF00u) | (info & 0x00FFu) |
                                       device_info::kCharacterDevice);
  return {};
}

// No handle is on a network.
DosResult HostFiles::handle_is_remote(std::uint16_t handle) {
  if (handles_.find(handle) == nullptr) return failures_.fail(dos_error::kInvalidHandle);
  return {};
}

// Only regular files count: a pipe or a device holds no content that a
// cut could destroy.
std::optional<FileIdentity> HostFiles::host_file_of(const DosHandle* handle) const {
  if (handle == nullptr || handle->target == Target::kSilent) return std::nullopt;
  if (handle->target == Target::kConsole) return standard_input_file_;
  if (!S_ISREG(handle->type)) return std::nullopt;
  return handle->identity;
}

std::optional<FileIdentity> HostFiles::held_file_of(const DosHandle* handle) const {
  if (handle == nullptr || handle->target == Target::kSilent) return std::nullopt;
  if (handle->target == Target::kConsole) return standard_input_held_;
  if (handle->type == 0 || S_ISCHR(handle->type)) return std::nullopt;
  return handle->identity;
}

// By the host file itself, before anything opens it: an open would already
// cut nothing, but it would lock the file, or open a FIFO that the run
// itself reads.
bool HostFiles::same_file(std::string_view name, std::uint16_t handle) {
  const auto held = held_file_of(handles_.find(handle));
  if (!held) return false;
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0 || host.device != DosDevice::kNone || !host.exists) return false;
  struct stat status {};
  if (host::stat(host.path.c_str(), &status) != 0 || S_ISCHR(status.st_mode)) return false;
  return identity_of(status) == *held;
}

}  // namespace dirarad
