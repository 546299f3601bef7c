/*
 * Maps a DOS critical error to one run-time error number and raises it, so the operation in
 * progress ends there.
 */
#include "services/critical_error.h"

#include "services/channel_errors.h"
#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

std::uint8_t critical_error_number(Run& run, const CriticalError& error) {
  // Asked before the code is looked at, so a sharing or lock violation gives permission denied
  // even where the switch would choose another number.
  if (sharing_or_lock_violation(run)) return error_number::kPermissionDenied;
  switch (error.code) {
    case critical_code::kWriteProtected:
      run.dos.disk_reset();
      return error_number::kPermissionDenied;
    case critical_code::kUnknownUnit:
      return error_number::kDeviceUnavailable;
    case critical_code::kOutOfPaper:
      return error_number::kOutOfPaper;
    case critical_code::kWriteFault:
      return error_number::kDeviceFault;
    case critical_code::kDriveNotReady:
      return error.on_character_device ? error_number::kDeviceTimeout : error_number::kDiskNotReady;
    // On a character device this code leaves the switch and ends, like the unlisted ones, as a
    // device I/O error.
    case critical_code::kUnknownMedia:
      if (!error.on_character_device) return error_number::kDiskMediaError;
      break;
    default:
      break;
  }
  return error_number::kDeviceIoError;
}

void raise_critical_error(Run& run, const CriticalError& error) {
  raise_run_time_error(run, critical_error_number(run, error));
}

}  // namespace dirarad
