/*
 * Sorts host fds and paths into DOS devices by what stat tells of them, and finds printers by
 * opening their host devices; nothing is kept between calls.
 */
#include "platform/linux_dos/host_devices.h"

#include <array>
#include <fcntl.h>

#include "platform/host/host_io.h"

namespace dirarad {

namespace {

// The port words that the PC's BIOS keeps for LPT1 to LPT3.
constexpr std::array<std::uint16_t, 3> kPrinterPorts{0x378, 0x278, 0x3BC};

// DOS counts printers from 1, the host from 0: printer 1 is /dev/lp0.
std::string printer_device(int printer) { return "/dev/lp" + std::to_string(printer - 1); }

// Device numbers are compared, not paths, so another node of the same device matches too; the
// caller has already ruled out anything but a character device.
bool is_null_device(const struct stat& status) {
  struct stat null {};
  return host::stat(kNullDevicePath, &null) == 0 && S_ISCHR(null.st_mode) &&
         status.st_rdev == null.st_rdev;
}

}  // namespace

std::uint16_t device_information_of(int fd, const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return kFileOnDriveC;
  if (host::is_terminal(fd)) return kConsoleDevice;
  if (is_null_device(status)) return kNulDevice;
  return kOtherDevice;
}

bool names_character_device(const std::string& path) {
  struct stat status {};
  return host::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

int printer_of(DosDevice device) {
  switch (device) {
    case DosDevice::kLpt1:
      return 1;
    case DosDevice::kLpt2:
      return 2;
    case DosDevice::kLpt3:
      return 3;
    default:
      return 0;
  }
}

std::uint16_t printer_port(int printer) {
  if (printer < 1 || printer > static_cast<int>(kPrinterPorts.size())) return 0;
  // Checked before the open, so that a regular file of that name is not taken for a printer.
  if (!names_character_device(printer_device(printer))) return 0;
  const int fd = open_printer(printer);
  if (fd < 0) return 0;
  host::close(fd);
  return kPrinterPorts[static_cast<std::size_t>(printer - 1)];
}

// Without O_CREAT, a missing device fails the open instead of becoming a regular file.
int open_printer(int printer) { return host::open(printer_device(printer).c_str(), O_WRONLY, 0); }

}  // namespace dirarad
