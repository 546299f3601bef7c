// How a DOS call on the host fails: it leaves the extended error that 59h
// reports, hands a critical error to DOS's handler first, and answers its
// error code (83 once the handler has returned).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "dos/dos.h"
#include "platform/linux_dos/host_errors.h"

namespace dirarad {

class FailedCalls {
 public:
  explicit FailedCalls(std::function<void(const CriticalError&)> critical)
      : critical_(std::move(critical)) {}

  DosResult fail(const DosFailure& failure, bool on_character_device) {
    extended_error_ = failure.extended;
    if (failure.critical) critical_(CriticalError{*failure.critical, on_character_device});
    return DosResult{0, failure.error};
  }
  // A failure with the error code as its own extended error.
  DosResult fail(std::uint16_t error) { return fail(dos_failure_of_code(error), false); }

  std::uint16_t extended_error() const { return extended_error_; }
  void set_extended_error(std::uint16_t error) { extended_error_ = error; }

 private:
  std::function<void(const CriticalError&)> critical_;
  std::uint16_t extended_error_ = 0;
};

}  // namespace dirarad
