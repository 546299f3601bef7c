/*
 * Throws run-time errors as RunTimeError; the Run overload adds the call site that enter_service
 * last recorded.
 */
#include "services/run_error.h"

#include "services/run.h"

namespace dirarad {

void raise_run_time_error(Run& run, std::uint8_t number) {
  raise_run_time_error(number, run.frame.site);
}

void raise_run_time_error(std::uint8_t number, CallSite site) { throw RunTimeError{number, site}; }

}  // namespace dirarad
