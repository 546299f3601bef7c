// The steps a forked child takes before it runs a program, each checked. A
// step that fails tells the parent which it was and why, through a pipe
// that the exec closes, and ends the child; the parent turns that into an
// exception, which fails the test, so that no test takes a program that
// never ran for a run of it that failed (an exit status of 126 or 127 is
// the program's own to give). Between the fork and the exec the child makes
// only calls that are safe in a child of a process with threads.
#pragma once

#include <sys/types.h>

#include "testing/owned_fd.h"

namespace dirarad::testing {

class ChildLaunch {
 public:
  ChildLaunch();  // before the fork

  // In the child: result, unless it is -1, which ends the child as the
  // step's failure.
  int checked(int result, const char* step) const;
  [[noreturn]] void failed(const char* step) const;

  // In the parent, once it has forked child: waits until the child has
  // run the program or failed a step; then throws, the child reaped.
  void wait_for_exec(pid_t child);

 private:
  OwnedPipe pipe_;
};

}  // namespace dirarad::testing
