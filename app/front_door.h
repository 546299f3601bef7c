// The Linux front door: what a Linux user expects around the DOS program,
// which the DOS program itself never did. Nothing here changes standard
// output, the tag file or the run.
#pragma once

#include <cstdint>
#include <optional>

#include "app/hints.h"
#include "services/run_frame.h"

namespace dirarad {

// How a run ended, as the host is told of it once the program is done with
// DOS and the display (after the closing prompt, with the terminal given
// back).
struct RunEnd {
  int return_code = 0;  // the one the program exited with through DOS
  std::optional<std::uint8_t> reported_error;
  HintFacts hints;
};

// The end of the run that the program's arguments made.
RunEnd run_end(const RunOutcome& outcome, int return_code, int argc, const char* const* argv);

// The hint lines on standard error (a failure to write them changes
// nothing); answers the exit status: the reported error's number when
// DIRARAD_EXIT_STATUS is set and not empty, else the return code.
int leave_the_host(const RunEnd& end);

// "dirarad VERSION" LF on standard output, a line for $(dirarad --version);
// answers the exit status: 1 when it cannot be written.
int write_version_line();

}  // namespace dirarad
