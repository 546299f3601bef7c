#include "services/channel_errors.h"

#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

bool sharing_or_lock_violation(Run& run) {
  if (run.frame.dos_version.major < 3) return false;
  const std::uint16_t extended = run.dos.extended_error();
  return extended == dos_error::kSharingViolation || extended == dos_error::kLockViolation;
}

void raise_access_denied(Run& run) {
  raise_run_time_error(run, sharing_or_lock_violation(run) ? error_number::kPermissionDenied
                                                           : error_number::kPathFileAccessError);
}

void raise_transfer_error(Run& run, const Channel& channel) {
  if (channel.character_device) raise_run_time_error(run, error_number::kDeviceIoError);
  raise_access_denied(run);
}

void switch_to_raw_mode(Run& run, std::uint16_t handle, std::uint16_t device_information) {
  // DOS takes the new device information with its high byte 0.
  const auto raw = static_cast<std::uint16_t>((device_information | device_info::kRaw) & 0x00FFu);
  if (!run.dos.set_device_information(handle, raw).ok()) {
    raise_run_time_error(run, error_number::kDeviceIoError);
  }
}

HandleGuard::~HandleGuard() {
  // A failure of this close is not reported: an error is on its way already.
  if (armed_) run_.dos.close(handle_);
}

}  // namespace dirarad
