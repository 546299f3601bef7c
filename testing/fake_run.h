// A run of the services over the fake DOS and the fake display, for the
// tests that call the services themselves, and the error such a call
// raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "services/run.h"
#include "services/run_error.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace dirarad::testing {

// The fake DOS and display, set up by the test before start(), and the run
// on them. A test fixture as a base class, or an object of its own.
struct FakeRun {
  FakeRun() = default;
  FakeRun(const FakeRun&) = delete;
  FakeRun& operator=(const FakeRun&) = delete;

  // The program's start-up under DOS version; what DOS is asked from here
  // on is what the test made it do.
  void start(DosVersion version = {5, 0}) {
    dos.dos_version = version;
    ASSERT_TRUE(start_up(run));
    calls_at_start = dos.calls.size();
  }

  // The calls of one kind since the start-up.
  std::vector<DosCall> calls_since_start(DosCallKind kind) const {
    std::vector<DosCall> found;
    for (std::size_t i = calls_at_start; i < dos.calls.size(); ++i) {
      if (dos.calls[i].kind == kind) found.push_back(dos.calls[i]);
    }
    return found;
  }

  FakeDos dos;
  FakeDisplay display;
  Run run{dos, display};
  std::size_t calls_at_start = 0;
};

// The number of the run-time error that f raises, or nothing when it
// completes.
template <typename F>
std::optional<std::uint8_t> error_of(F f) {
  try {
    f();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return std::nullopt;
}

}  // namespace dirarad::testing
