// A sweep of address space limits over a run of the program, for the tests
// that no limit aborts it or loses a tag file: coarse steps while the host
// cannot even load the program, then fine ones up to the first whole run
// and some way beyond it.
#pragma once

#include <functional>

namespace dirarad::testing {

// What a run under an address space limit came to.
enum class Outcome { kWhole, kOutOfMemory, kNeverStarted, kOther };

struct SweepResult {
  bool other_seen = false;  // the sweep stopped at a run that came to kOther
  bool out_of_memory_seen = false;
  long whole_from = 0;  // the limit from which every run was whole; 0 for none
};

// run_under runs the program under a limit in bytes and says what it came
// to (and, for kOther, why, as a test failure).
SweepResult sweep_address_space(const std::function<Outcome(long limit)>& run_under);

}  // namespace dirarad::testing
