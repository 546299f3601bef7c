// The run's critical-error handler: it never asks the user and never
// returns to DOS; the operation in progress fails with a run-time error.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace dirarad {

struct Run;

// The run-time error number of a critical error. Under DOS 3 or later it
// asks for the extended error, and it resets the disk buffers after a
// write-protected disk.
std::uint8_t critical_error_number(Run& run, const CriticalError& error);

[[noreturn]] void raise_critical_error(Run& run, const CriticalError& error);

}  // namespace dirarad
