#include "services/messages.h"

#include <array>
#include <utility>

namespace dirarad {

namespace {

constexpr std::array<std::pair<std::uint8_t, std::string_view>, 23> kMessages{{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

}  // namespace

std::string_view run_time_error_message(std::uint8_t number) {
  for (const auto& [n, message] : kMessages) {
    if (n == number) return message;
  }
  return "Unprintable error";
}

}  // namespace dirarad
