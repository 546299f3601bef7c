// The frame around the converter's run: start-up, the normal end, and the
// run-time error report by which every failing service ends the run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dos/display.h"
#include "dos/dos.h"
#include "services/call_site.h"
#include "services/channels.h"
#include "services/list_bytes_seen.h"
#include "services/run_error.h"

namespace dirarad {

struct Run;

using RunDriver = void (*)(Run&);

// What the run came to, for the host once the program is done with DOS
// and the display.
struct RunOutcome {
  // The run-time error that the report told, if the run ended with one.
  std::optional<std::uint8_t> reported_error;
  // What the tagline list reader took; nothing in rumours mode, which
  // reads records.
  ListBytesSeen list_bytes_seen;
  // The open that the reported error broke off, when one did.
  std::optional<OpenInProgress> broken_open;
  // The files that the opens created, by channel (a missing rumours file).
  std::map<std::uint8_t, std::string> created;
};

// The program: start-up, then the driver once. A run-time error that the
// driver raises is reported here, and only here.
RunOutcome run_program(Dos& dos, Display& display, RunDriver driver);

// The start-up steps. False when the program has ended already (a DOS too
// old); the driver must not run then.
bool start_up(Run& run);

// The normal end: every channel still open closed, the machine state given
// back, exit with return code 0.
void end_the_run(Run& run, CallSite site = CallSite::current());

// The report's line, between the line end before it and the one after it.
std::string run_time_error_line(const RunTimeError& error);

// The report, the closing of all channels, the closing prompt at the
// console, the machine state given back and the exit.
void end_by_run_time_error(Run& run, RunTimeError error);

}  // namespace dirarad
