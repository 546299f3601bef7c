// A run whose input is a FIFO that the test writes, for the tests that end
// a run part way: `dirarad --linux ARGUMENTS fifo.in` in a directory (or,
// in the DOS mode, `dirarad fifo.in ARGUMENTS`). Once it is made, the run
// has opened the FIFO, so its signals are taken (and, in the Linux mode,
// its new file is made); it reads on until the test closes the FIFO's
// other end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "testing/owned_fd.h"
#include "testing/temp_dir.h"

namespace dirarad::testing {

struct FifoRunSetup {
  bool linux_mode = true;
  std::vector<std::string> arguments;  // after --linux, before the FIFO; after it in the DOS mode
  // What the run inherits: these signals ignored, these blocked (every
  // other signal the run may end by is inherited with its default action,
  // unblocked, whatever the test itself inherited).
  std::vector<int> ignored;
  std::vector<int> blocked;
  std::optional<long> cpu_seconds;  // RLIMIT_CPU's soft limit
  // Standard output and standard error, else the null device.
  int standard_output = -1;
  int standard_error = -1;
};

class FifoRun {
 public:
  explicit FifoRun(const TempDir& dir, const FifoRunSetup& setup = {});
  FifoRun(const FifoRun&) = delete;
  FifoRun& operator=(const FifoRun&) = delete;
  // The input closed and, unless the test has waited for its end, the run
  // killed.
  ~FifoRun();

  // Whether the run took every byte: false once it has gone.
  bool send(std::string_view bytes);
  void close_input();
  pid_t pid() const { return pid_; }
  // The run's wait status, once it has ended.
  int wait_for_end();

 private:
  pid_t pid_ = -1;
  OwnedFd writer_;
  bool waited_ = false;
};

// The signals by which a run of the Linux mode ends, removing its new file:
// the real-time ones as the C library counts them.
std::vector<int> linux_mode_ending_signals();
// Those by which a run of the DOS mode ends: the same but Ctrl-C's SIGINT,
// which it ignores.
std::vector<int> dos_mode_ending_signals();

}  // namespace dirarad::testing
