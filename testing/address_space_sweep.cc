/*
 * Finds where the program starts in coarse 64 KiB steps, then goes on in 4 KiB steps until runs
 * have stayed whole over 256 KiB.
 */
#include "testing/address_space_sweep.h"

namespace dirarad::testing {

SweepResult sweep_address_space(const std::function<Outcome(long limit)>& run_under) {
  constexpr long kKiB = 1024;
  long limit = 1024 * kKiB;
  while (run_under(limit) == Outcome::kNeverStarted && limit < 64 * 1024 * kKiB) {
    limit += 64 * kKiB;
  }
  // Back one coarse step: the first limit that starts may lie anywhere within it.
  limit -= 64 * kKiB;
  SweepResult result;
  for (; limit < 256 * 1024 * kKiB; limit += 4 * kKiB) {
    const Outcome outcome = run_under(limit);
    if (outcome == Outcome::kOther) {
      result.other_seen = true;
      return result;
    }
    result.out_of_memory_seen = result.out_of_memory_seen || outcome == Outcome::kOutOfMemory;
    if (outcome != Outcome::kWhole) {
      // A later failure voids an earlier start, so whole_from begins an unbroken series.
      result.whole_from = 0;
    } else if (result.whole_from == 0) {
      result.whole_from = limit;
    } else if (limit - result.whole_from >= 256 * kKiB) {
      break;
    }
  }
  return result;
}

}  // namespace dirarad::testing
