// The state of one run: the DOS and display it runs on and what each
// service keeps from call to call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dos/display.h"
#include "dos/dos.h"
#include "services/call_site.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/list_bytes_seen.h"
#include "services/run_memory.h"

namespace dirarad {

// What the run frame keeps for the run.
struct RunFrame {
  // The call site of the service operation in progress.
  CallSite site;
  // The error being reported; decides the closing prompt.
  std::optional<std::uint8_t> current_error;
  DosVersion dos_version;
  // Machine state taken over at start-up and given back at the end.
  bool kept_break_checking = false;
  bool handler_installed = false;
  bool break_checking_taken = false;
  // The call sites of writes, by their tags (from 1).
  std::vector<CallSite> write_sites;
};

struct Run {
  Run(Dos& dos_services, Display& display_services)
      : dos(dos_services), display(display_services) {}

  Dos& dos;
  Display& display;
  RunFrame frame;
  Console console;
  Channels channels;
  // What sequential input has delivered, handed back at the end of the run
  // for the hints a Linux user gets.
  ListBytesSeen list_bytes_seen;
  RunMemory memory;
};

// Each service operation that the converter calls records where it was
// called from, for the report of an error it raises.
inline void enter_service(Run& run, const CallSite& site) { run.frame.site = site; }

}  // namespace dirarad
