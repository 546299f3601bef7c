#include "platform/host_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirarad {

namespace {

constexpr std::uint8_t kOnlyDrive = 2;  // C:, 0 for A
constexpr std::uint8_t kDefaultDrive = 0;
constexpr std::uint16_t kFirstHandleByName = 5;
constexpr std::uint16_t kLargestTransfer = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint16_t kInvalidAccessCode = 12;
constexpr std::uint16_t kReadOnlyAttribute = 0x01;

constexpr std::uint16_t kFileOnDriveC = kOnlyDrive;
constexpr std::uint16_t kConsoleDevice =
    device_info::kCharacterDevice | device_info::kStandardInput | device_info::kStandardOutput;
constexpr std::uint16_t kNulDevice = device_info::kCharacterDevice | device_info::kNul;
constexpr std::uint16_t kOtherDevice = device_info::kCharacterDevice;

// The port words that the PC's BIOS keeps for LPT1 to LPT3.
constexpr std::array<std::uint16_t, 3> kPrinterPorts{0x378, 0x278, 0x3BC};

bool is_character_device(std::uint16_t info) { return (info & device_info::kCharacterDevice) != 0; }

std::string printer_device(int printer) { return "/dev/lp" + std::to_string(printer - 1); }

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

int open_retrying(const std::string& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool names_character_device(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool is_null_device(const struct stat& status) {
  struct stat null {};
  return stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && status.st_rdev == null.st_rdev;
}

// What DOS reports for a host fd: a terminal is the console, the null
// device NUL, any other character device just a device; everything else is
// a file on drive C:.
std::uint16_t information_of(int fd, const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return kFileOnDriveC;
  if (isatty(fd) == 1) return kConsoleDevice;
  if (is_null_device(status)) return kNulDevice;
  return kOtherDevice;
}

// A DOS device ignores the file position; only disks have one.
bool has_position(mode_t type) { return S_ISREG(type) || S_ISBLK(type); }

// A standard input or output left non-blocking by another program is
// waited for, as DOS waits for its devices.
void wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

HostFiles::HostFiles(HostOutput& standard_output,
                     std::function<void(const CriticalError&)> critical)
    : standard_output_(standard_output), critical_(std::move(critical)) {
  // A standard fd that the host left closed would be the next file's fd,
  // and the console text would land in it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int placeholder = open_retrying("/dev/null", O_RDWR, 0);
    if (placeholder >= 0) placeholders_.push_back(placeholder);
  }
  const auto standard = [](Target target, int fd) {
    Handle handle;
    handle.target = target;
    handle.fd = fd;
    struct stat status {};
    if (fstat(fd, &status) == 0) {
      handle.info = information_of(fd, status);
      handle.type = status.st_mode & S_IFMT;
    }
    return handle;
  };
  handles_[0] = standard(Target::kHostFile, STDIN_FILENO);
  handles_[1] = standard(Target::kStandardOutput, standard_output.fd());
  handles_[2] = standard(Target::kHostFile, STDERR_FILENO);
  handles_[3] = Handle{Target::kSilent, -1, false, access::kReadWrite, kOtherDevice, S_IFCHR};  // AUX
  handles_[4] = Handle{Target::kSilent, -1, false, access::kReadWrite, kOtherDevice, S_IFCHR};  // PRN
}

HostFiles::~HostFiles() {
  for (const auto& [number, handle] : handles_) {
    if (handle.owned) ::close(handle.fd);
  }
  for (const int fd : placeholders_) ::close(fd);
}

HostFiles::Handle* HostFiles::find(std::uint16_t handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosResult HostFiles::fail(std::uint16_t error) { return fail(dos_failure_of_code(error), false); }

DosResult HostFiles::fail(const DosFailure& failure, bool on_character_device) {
  extended_error_ = failure.extended;
  if (failure.critical) critical_(CriticalError{*failure.critical, on_character_device});
  return DosResult{0, failure.error};
}

DosResult HostFiles::add(Handle handle) {
  std::uint16_t number = kFirstHandleByName;
  for (auto it = handles_.lower_bound(number); it != handles_.end() && it->first == number; ++it) {
    if (number == std::numeric_limits<std::uint16_t>::max()) {
      if (handle.owned) ::close(handle.fd);
      return fail(dos_error::kTooManyOpenFiles);
    }
    ++number;
  }
  handles_[number] = handle;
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
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access_code);
  if (!host.exists) return fail(dos_error::kFileNotFound);
  return open_host_file(host.path, open_flags(access_code), 0, access_code);
}

// An existing entry that matches is the file, cut to length 0; else a new
// file gets the spelling of the name.
DosResult HostFiles::create(std::string_view name, std::uint16_t attributes) {
  const HostName host = resolve_dos_name(name);
  if (host.failure.error != 0) return fail(host.failure, false);
  if (host.device != DosDevice::kNone) return open_device(host.device, access::kReadWrite);
  const mode_t mode = (attributes & kReadOnlyAttribute) != 0 ? 0444 : 0666;
  return open_host_file(host.path, O_RDWR | O_CREAT | O_TRUNC, mode, access::kReadWrite);
}

DosResult HostFiles::open_host_file(const std::string& path, int flags, mode_t mode,
                                    std::uint8_t access_code) {
  const int fd = open_retrying(path, flags, mode);
  if (fd < 0) {
    const int error = errno;
    return fail(dos_failure_of_errno(error), names_character_device(path));
  }
  Handle handle{Target::kHostFile, fd, true, access_code, 0, 0};
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(dos_failure_of_errno(error), false);
  }
  // DOS opens no directory as a file.
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    return fail(dos_error::kAccessDenied);
  }
  handle.info = information_of(fd, status);
  handle.type = status.st_mode & S_IFMT;
  return add(handle);
}

DosResult HostFiles::open_device(DosDevice device, std::uint8_t access_code) {
  Handle handle{Target::kSilent, -1, false, access_code, kOtherDevice, S_IFCHR};
  switch (device) {
    case DosDevice::kNul:
      return open_host_file("/dev/null", open_flags(access_code), 0, access_code);
    case DosDevice::kCon:
      handle.target = Target::kConsole;
      handle.info = kConsoleDevice;
      break;
    case DosDevice::kLpt1:
    case DosDevice::kLpt2:
    case DosDevice::kLpt3: {
      const int printer = static_cast<int>(device) - static_cast<int>(DosDevice::kLpt1) + 1;
      if (printer_port(printer) == 0) break;
      handle.fd = open_retrying(printer_device(printer), O_WRONLY, 0);
      if (handle.fd < 0) return fail(dos_failure_of_errno(errno), true);
      handle.owned = true;
      break;
    }
    default:  // AUX, PRN and the serial ports
      break;
  }
  return add(handle);
}

// A close that fails has still given the handle and its fd up.
DosResult HostFiles::close(std::uint16_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return fail(dos_error::kInvalidHandle);
  const Handle closed = it->second;
  handles_.erase(it);
  if (closed.owned && ::close(closed.fd) != 0 && errno != EINTR) {
    return fail(dos_failure_of_errno(errno), is_character_device(closed.info));
  }
  return {};
}

DosResult HostFiles::read(std::uint16_t handle, std::span<unsigned char> into) {
  const Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (h->access == access::kWrite) return fail(dos_error::kAccessDenied);
  into = into.first(std::min<std::size_t>(into.size(), kLargestTransfer));
  int fd = h->fd;
  if (h->target == Target::kConsole) fd = STDIN_FILENO;
  if (h->target == Target::kSilent) fd = -1;
  std::size_t done = 0;
  // A pipe or a terminal may hand over less than was asked before its end.
  while (fd >= 0 && done < into.size()) {
    const ssize_t n = ::read(fd, into.data() + done, into.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_ready(fd, POLLIN);
    } else if (errno != EINTR) {
      return fail(dos_failure_of_errno(errno), is_character_device(h->info));
    }
  }
  return DosResult{static_cast<std::uint16_t>(done), 0};
}

DosResult HostFiles::write(std::uint16_t handle, std::span<const unsigned char> from) {
  const Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (h->access == access::kRead) return fail(dos_error::kAccessDenied);
  from = from.first(std::min<std::size_t>(from.size(), kLargestTransfer));
  const DosResult all{static_cast<std::uint16_t>(from.size()), 0};
  if (h->target == Target::kStandardOutput || h->target == Target::kConsole) {
    standard_output_.write(from);
    return all;
  }
  if (h->fd < 0) return all;  // a device that takes every byte
  if (from.empty()) return cut(*h);
  std::size_t done = 0;
  while (done < from.size()) {
    const ssize_t n = ::write(h->fd, from.data() + done, from.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || is_full_disk(errno)) {
      break;  // what the host took stays; DOS reports the rest as not written
    } else if (errno == EPIPE) {
      return all;  // nobody reads the pipe: the bytes are lost
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_ready(h->fd, POLLOUT);
    } else if (errno != EINTR) {
      return fail(dos_failure_of_errno(errno), is_character_device(h->info));
    }
  }
  return DosResult{static_cast<std::uint16_t>(done), 0};
}

// A write of no bytes cuts a file at its position; a device has none.
DosResult HostFiles::cut(const Handle& handle) {
  if (!S_ISREG(handle.type)) return {};
  const off_t position = lseek(handle.fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle.fd, position) != 0) {
    return fail(dos_failure_of_errno(errno), false);
  }
  return {};
}

DosResult HostFiles::seek(std::uint16_t handle, std::uint32_t offset) {
  const Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  const DosResult moved{static_cast<std::uint16_t>(offset & 0xFFFFu), 0};
  if (h->target != Target::kHostFile || !has_position(h->type)) return moved;
  if (lseek(h->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return fail(dos_failure_of_errno(errno), false);
  }
  return moved;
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

bool HostFiles::same_file(std::uint16_t a, std::uint16_t b) {
  const Handle* ha = find(a);
  const Handle* hb = find(b);
  const auto host_file = [](const Handle* h) {
    return h != nullptr && h->target == Target::kHostFile && !is_character_device(h->info);
  };
  if (!host_file(ha) || !host_file(hb)) return false;
  struct stat first {};
  struct stat second {};
  return fstat(ha->fd, &first) == 0 && fstat(hb->fd, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A printer is installed when its host device is there to be written to.
std::uint16_t HostFiles::printer_port(int printer) {
  if (printer < 1 || printer > static_cast<int>(kPrinterPorts.size())) return 0;
  const std::string path = printer_device(printer);
  if (!names_character_device(path)) return 0;
  const int fd = open_retrying(path, O_WRONLY, 0);
  if (fd < 0) return 0;
  ::close(fd);
  return kPrinterPorts[static_cast<std::size_t>(printer - 1)];
}

}  // namespace dirarad
