/*
 * Maps a run-time error number to its report text by scanning a fixed table from the front; the
 * returned view points at a string literal, so it stays valid after the call.
 */
#include "services/messages.h"

#include <array>
#include <utility>

#include "services/run_error.h"

namespace dirarad {

namespace {

// The size must equal the number of rows: with a larger one the spare rows would hold number 0 and
// an empty text, and number 0 would then get that empty text instead of the fallback.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 23> kMessages{{
    {error_number::kIllegalFunctionCall, "Illegal function call"},
    {error_number::kOutOfMemory, "Out of memory"},
    {error_number::kOutOfStringSpace, "Out of string space"},
    {error_number::kDeviceTimeout, "Device timeout"},
    {error_number::kDeviceFault, "Device fault"},
    {error_number::kOutOfPaper, "Out of paper"},
    {error_number::kBadFileNameOrNumber, "Bad file name or number"},
    {error_number::kFileNotFound, "File not found"},
    {error_number::kBadFileMode, "Bad file mode"},
    {error_number::kFileAlreadyOpen, "File already open"},
    {error_number::kDeviceIoError, "Device I/O error"},
    {error_number::kBadRecordLength, "Bad record length"},
    {error_number::kDiskFull, "Disk full"},
    {error_number::kInputPastEndOfFile, "Input past end of file"},
    {error_number::kBadRecordNumber, "Bad record number"},
    {error_number::kBadFileName, "Bad file name"},
    {error_number::kTooManyFiles, "Too many files"},
    {error_number::kDeviceUnavailable, "Device unavailable"},
    {error_number::kPermissionDenied, "Permission denied"},
    {error_number::kDiskNotReady, "Disk not ready"},
    {error_number::kDiskMediaError, "Disk-media error"},
    {error_number::kPathFileAccessError, "Path/File access error"},
    {error_number::kPathNotFound, "Path not found"},
}};

}  // namespace

std::string_view run_time_error_message(std::uint8_t number) {
  for (const auto& [n, message] : kMessages) {
    // For example, 53 matches the kFileNotFound row and gives "File not found", while 6 matches no
    // row and falls through.
    if (n == number) return message;
  }
  return "Unprintable error";
}

}  // namespace dirarad
