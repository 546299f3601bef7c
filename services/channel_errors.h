// The run-time errors that DOS refusals turn into, and the DOS steps that
// raise them, shared by the channel operations and the devices.
#pragma once

#include "services/channels.h"

namespace dirarad {

// Whether the extended error (asked under DOS 3 or later, which has one)
// names a sharing or lock violation: a refusal or a critical error for
// another program's hold on the file is 70 "Permission denied".
bool sharing_or_lock_violation(Run& run);

// Access denied: a sharing or lock violation is 70 "Permission denied",
// anything else 75 "Path/File access error".
[[noreturn]] void raise_access_denied(Run& run);

// A read, write or close that DOS refused: 57 on a character device, else
// as access denied.
[[noreturn]] void raise_transfer_error(Run& run, const Channel& channel);

// Switches the character device on handle to raw mode, so that its bytes
// pass unchanged, keeping the rest of its device information; 57 when DOS
// refuses.
void switch_to_raw_mode(Run& run, std::uint16_t handle, std::uint16_t device_information);

// Closes a DOS handle unless it has been kept; for a handle that must not
// outlive a failing open or close.
class HandleGuard {
 public:
  HandleGuard(Run& run, std::uint16_t handle) : run_(run), handle_(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard();
  void keep() { armed_ = false; }

 private:
  Run& run_;
  std::uint16_t handle_;
  bool armed_ = true;
};

}  // namespace dirarad
