// The one table that turns a host errno into what DOS would have answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dirarad {

// What a failed DOS call leaves: the error code it answers, the extended
// error that 59h reports after it, and, for a failure that DOS meets as a
// critical error, the code handed to the critical-error interrupt. A call
// whose critical-error handler returns fails with 83.
struct DosFailure {
  std::uint16_t error = 0;
  std::uint16_t extended = 0;
  std::optional<std::uint8_t> critical;
};

// A failure with the error code as its own extended error.
DosFailure dos_failure_of_code(std::uint16_t error);

DosFailure dos_failure_of_errno(int host_errno);

// What an exclusive lock that the host refused comes to: held by another
// program, a sharing violation (access denied, extended error 32); on a
// host that cannot lock this file, nothing: the file is used unlocked.
std::optional<DosFailure> dos_failure_of_lock(int host_errno);

// A write that stops for one of these has written less than it was asked
// to: the disk is full, and no error is reported.
bool is_full_disk(int host_errno);

// What a host write of asked bytes that took taken of them and stopped
// with host_errno (0 when it stopped without one) answers as a DOS write:
// the count taken, when it stopped on a full disk or with no error; every
// byte, when nobody reads the pipe and they are lost; else the failure.
struct DosWrite {
  std::size_t count = 0;
  std::optional<DosFailure> failure;
};
DosWrite dos_write_of(std::size_t asked, std::size_t taken, int host_errno);

}  // namespace dirarad
