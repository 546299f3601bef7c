// DOS's devices on the host: what DOS reports for a host fd (44h), which
// host devices stand for the printers, and what the BIOS printer table
// holds.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "dos/dos.h"
#include "platform/linux_dos/host_names.h"

namespace dirarad {

// Device information words as 44h/00h reports them.
inline constexpr std::uint16_t kFileOnDriveC = 2;
inline constexpr std::uint16_t kConsoleDevice =
    device_info::kCharacterDevice | device_info::kStandardInput | device_info::kStandardOutput;
inline constexpr std::uint16_t kNulDevice = device_info::kCharacterDevice | device_info::kNul;
inline constexpr std::uint16_t kOtherDevice = device_info::kCharacterDevice;

inline constexpr const char* kNullDevicePath = "/dev/null";

inline bool is_character_device(std::uint16_t info) {
  return (info & device_info::kCharacterDevice) != 0;
}

// What DOS reports for a host fd: a terminal is the console, the null
// device NUL, any other character device just a device; everything else is
// a file on drive C:.
std::uint16_t device_information_of(int fd, const struct stat& status);

// Whether path names a character device on the host: a failure to open it
// is a failure on a character device.
bool names_character_device(const std::string& path);

// The printer (1 to 3) that device is, 0 for any other device.
int printer_of(DosDevice device);

// The BIOS's port word of printer 1 to 3: a printer counts as installed
// when its host device is there to be written to; 0 when it is not.
std::uint16_t printer_port(int printer);

// The host device of printer 1 to 3 opened for writing: its fd, or -1
// with errno set.
int open_printer(int printer);

}  // namespace dirarad
