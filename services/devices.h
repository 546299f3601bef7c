// The devices of the device table, as far as the converter reaches them:
// their open and their end-of-file test.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dirarad {

struct Run;
struct Channel;

// The device table: each device name (its four letters; a colon follows
// it in a file name) and the code that a channel of it carries.
namespace device_code {
inline constexpr std::int8_t kKeyboard = -1;
inline constexpr std::int8_t kScreen = -2;
inline constexpr std::int8_t kConsole = -3;
inline constexpr std::int8_t kFirstSerial = -4;
inline constexpr std::int8_t kSecondSerial = -5;
inline constexpr std::int8_t kFirstPrinter = -6;
inline constexpr std::int8_t kSecondPrinter = -7;
inline constexpr std::int8_t kThirdPrinter = -8;
inline constexpr std::int8_t kPipe = -9;
}  // namespace device_code

struct DeviceName {
  std::string_view letters;
  std::int8_t code;
};

inline constexpr std::array<DeviceName, 9> kDeviceTable{{
    {"KYBD", device_code::kKeyboard},
    {"SCRN", device_code::kScreen},
    {"CONS", device_code::kConsole},
    {"COM1", device_code::kFirstSerial},
    {"COM2", device_code::kSecondSerial},
    {"LPT1", device_code::kFirstPrinter},
    {"LPT2", device_code::kSecondPrinter},
    {"LPT3", device_code::kThirdPrinter},
    {"PIPE", device_code::kPipe},
}};

// The printer (1 to 3) that a device code names, 0 for any other device.
constexpr int printer_of_code(std::int8_t code) {
  if (code > device_code::kFirstPrinter || code < device_code::kThirdPrinter) return 0;
  return device_code::kFirstPrinter - code + 1;
}

// Opens channel number on the device of device_code in mode, or raises the
// error of the device table. after_colon is what follows the device's colon.
void device_open(Run& run, std::int8_t device_code, std::uint8_t number, std::uint8_t mode,
                 std::string_view after_colon);

// No device of the table answers the end-of-file test: it always raises.
[[noreturn]] void device_end_of_file_test(Run& run, const Channel& channel);

// Closes a device channel's DOS handle where it has one of its own.
void device_close(Run& run, const Channel& channel);

}  // namespace dirarad
