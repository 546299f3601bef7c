// How the tests wait: for an event, never for a length of time that a busy
// machine might overrun.
#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace dirarad::testing {

// Far beyond what any event takes on the busiest machine: it only ends a
// test whose event never comes, which would otherwise hang.
inline constexpr std::chrono::seconds kPatience{120};

// Looks for the event, again and again, until it has come: false only when
// it has not come within the patience.
bool wait_until(const std::function<bool()>& event,
                std::chrono::steady_clock::duration patience = kPatience);

// Whether the thread with this id (a process's own id for its first
// thread) sleeps in the kernel, with no time limit, until the file that
// this process's fd reaches has input for it (in a read of it, or in a poll
// of it for input), and the file holds none that it could take. So the
// thread has reached that wait and taken what was sent before: everything
// it did before the wait (a flush of typed-ahead keys, its output) is done,
// and what comes now is what the wait takes. A poll with a time limit (a
// cursor query's) is no such wait, nor is a sleep anywhere else. Throws
// when the host does not show the thread's system call.
bool waits_for_input(pid_t thread, int file);

// The same for room to write on that file: in a write of it, or in a poll
// of it for output.
bool waits_for_room(pid_t thread, int file);

}  // namespace dirarad::testing
