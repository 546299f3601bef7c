#include "services/run_error.h"

#include "services/run.h"

namespace dirarad {

void raise_run_time_error(Run& run, std::uint8_t number) {
  throw RunTimeError{number, run.frame.site};
}

}  // namespace dirarad
