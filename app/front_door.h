// The Linux front door: what a Linux user expects around the DOS program,
// which the DOS program itself never did. Nothing here changes standard
// output, the tag file or the run.
#pragma once

#include <cstdint>
#include <optional>

namespace dirarad {

// How a run ended, as the host is told of it once the program is done with
// DOS and the display (after the closing prompt, with the terminal given
// back).
struct RunEnd {
  int return_code = 0;  // the one the program exited with through DOS
  std::optional<std::uint8_t> reported_error;
  bool bare_line_feeds = false;  // the tagline list held an LF and no CR
  bool utf8 = false;             // the tagline list looked like UTF-8
};

// One hint line on standard error for each sign of a list made on Linux
// (a failure to write it changes nothing); answers the exit status: the
// reported error's number when DIRARAD_EXIT_STATUS is set and not empty,
// else the return code.
int leave_the_host(const RunEnd& end);

// "dirarad VERSION" CR LF on standard output.
void write_version_line();

}  // namespace dirarad
