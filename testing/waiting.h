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

// Whether the process or thread with this id sleeps in the kernel until
// something it waits for comes (a read, a poll, a key wait), rather than
// running or waiting for the processor.
bool asleep(pid_t id);

}  // namespace dirarad::testing
