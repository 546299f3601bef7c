// Run-time errors: how a failing service ends the run. Nothing but the run
// frame catches one; a service never returns an error code.
#pragma once

#include <cstdint>

#include "services/call_site.h"

namespace dirarad {

// The error numbers that the services raise.
namespace error_number {
inline constexpr std::uint8_t kIllegalFunctionCall = 5;
inline constexpr std::uint8_t kOutOfMemory = 7;
inline constexpr std::uint8_t kOutOfStringSpace = 14;
inline constexpr std::uint8_t kDeviceTimeout = 24;
inline constexpr std::uint8_t kDeviceFault = 25;
inline constexpr std::uint8_t kOutOfPaper = 27;
inline constexpr std::uint8_t kBadFileNameOrNumber = 52;
inline constexpr std::uint8_t kFileNotFound = 53;
inline constexpr std::uint8_t kBadFileMode = 54;
inline constexpr std::uint8_t kFileAlreadyOpen = 55;
inline constexpr std::uint8_t kDeviceIoError = 57;
inline constexpr std::uint8_t kBadRecordLength = 59;
inline constexpr std::uint8_t kDiskFull = 61;
inline constexpr std::uint8_t kInputPastEndOfFile = 62;
inline constexpr std::uint8_t kBadRecordNumber = 63;
inline constexpr std::uint8_t kBadFileName = 64;
inline constexpr std::uint8_t kTooManyFiles = 67;
inline constexpr std::uint8_t kDeviceUnavailable = 68;
inline constexpr std::uint8_t kPermissionDenied = 70;
inline constexpr std::uint8_t kDiskNotReady = 71;
inline constexpr std::uint8_t kDiskMediaError = 72;
inline constexpr std::uint8_t kPathFileAccessError = 75;
inline constexpr std::uint8_t kPathNotFound = 76;
}  // namespace error_number

// A raised run-time error on its way to the run frame.
struct RunTimeError {
  std::uint8_t number = 0;
  CallSite site;
};

struct Run;

// Abandons the running operation: the error goes to the run frame with the
// call site of the service in progress.
[[noreturn]] void raise_run_time_error(Run& run, std::uint8_t number);
// The same from a call site of the caller's own, for code that runs
// without the run (the converter's reader behind either of its doors).
[[noreturn]] void raise_run_time_error(std::uint8_t number, CallSite site);

}  // namespace dirarad
