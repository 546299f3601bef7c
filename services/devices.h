// The devices of the device table, as far as the converter reaches them:
// their open and their end-of-file test.
#pragma once

#include <cstdint>
#include <string_view>

namespace dirarad {

struct Run;
struct Channel;

// Opens channel number on the device of device_code in mode, or raises the
// error of the device table. after_colon is what follows the device's colon.
void device_open(Run& run, std::int8_t device_code, std::uint8_t number, std::uint8_t mode,
                 std::string_view after_colon);

// No device of the table answers the end-of-file test: it always raises.
[[noreturn]] void device_end_of_file_test(Run& run, const Channel& channel);

// Closes a device channel's DOS handle where it has one of its own.
void device_close(Run& run, const Channel& channel);

}  // namespace dirarad
