// A whole run of the program through the real Linux layer (LinuxDos and
// the terminal display), in a child process that the test forks, with the
// host's calls failing as a HostFault says: standard output a pipe, or a
// pseudo-terminal that is also standard input and error; CON's input a
// pipe, or at the terminal lines typed ahead. The test plays the terminal:
// a cursor query that reaches it is answered (row 3, column 1) however long
// that takes, one that does not is answered by nothing, without a wait; the
// end-of-file key is pressed once the typed lines are read, and a key when
// the program waits for one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/host_faults.h"
#include "testing/recording_dos.h"

namespace dirarad::testing {

struct HostRunSetup {
  std::filesystem::path directory;  // the working directory
  std::vector<std::string> arguments;
  bool at_terminal = false;
  // Standard input: a pipe holding these bytes, or at the terminal, lines
  // typed ahead; else /dev/null.
  std::optional<std::string> standard_input;
};

struct HostRunResult {
  std::optional<std::uint8_t> reported;  // the run-time error reported
  std::size_t calls = 0;                 // the host calls the fault could strike
  std::vector<StruckCall> struck;
  std::vector<DosEvent> events;  // what the services were answered
  std::size_t events_before_report = 0;
  std::vector<std::string> fds_left;  // host fds open after the run that were not before
  std::string output;                 // what standard output, or the terminal, received
  bool modes_given_back = true;       // the terminal's modes are as before the run
};

HostRunResult run_with_host_fault(const HostRunSetup& setup, const HostFault& fault);

}  // namespace dirarad::testing
