#include "services/run_frame.h"

#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "dos/bytes_of.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/critical_error.h"
#include "services/late_write_failure.h"
#include "services/messages.h"
#include "services/run.h"

namespace dirarad {

namespace {

constexpr std::string_view kNo87Entry = "NO87=";

// The pause before the closing prompt's key wait: a busy countdown, as long
// as the processor makes it.
void short_pause() {
  for (int outer = 200; outer > 0; --outer) {
    for (volatile int inner = 1000; inner > 0;) inner = inner - 1;
  }
}

void direct_output(Run& run, std::span<const unsigned char> bytes) {
  for (const unsigned char byte : bytes) run.dos.direct_console_output(byte);
}

void direct_output(Run& run, std::string_view text) { direct_output(run, bytes_of(text)); }

// Every line end of the report and of the prompt moves the screen cursor on.
void direct_line_end(Run& run) {
  direct_output(run, kLineEnd);
  report_line_end(run);
}

void write_no87_value(Run& run) {
  for (const std::string& entry : run.dos.environment()) {
    if (!entry.starts_with(kNo87Entry)) continue;
    std::string_view value(entry);
    value.remove_prefix(kNo87Entry.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (!value.empty()) {
      run.dos.write(1, bytes_of(value), kNoTag);
      run.dos.write(1, kLineEnd, kNoTag);
    }
    return;
  }
}

void give_back_machine_state(Run& run) {
  screen_restore(run);
  if (run.frame.handler_installed) {
    run.dos.restore_late_write_failure_handler();
    run.dos.restore_critical_error_handler();
    run.frame.handler_installed = false;
  }
  if (run.frame.break_checking_taken) {
    run.dos.set_break_checking(run.frame.kept_break_checking);
    run.frame.break_checking_taken = false;
  }
}

std::string hex4(std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

}  // namespace

std::string run_time_error_line(const RunTimeError& error) {
  std::string report(run_time_error_message(error.number));
  report += kReportIn;
  report += kReportLine;
  report += "0";
  report += kReportOf;
  report += kReportModule;
  report += kModuleNameField;
  report += kReportAtAddress;
  report += hex4(kCodeSegment);
  report += ':';
  report += hex4(error.site.offset);
  return report;
}

bool start_up(Run& run) {
  run.frame.dos_version = run.dos.version();
  const DosVersion version = run.frame.dos_version;
  if (version.major < 2) {
    run.dos.terminate_dos1();
    return false;
  }
  write_no87_value(run);
  if (version.major == 2 && version.minor < 10) {
    direct_output(run, kLineEnd);
    direct_output(run, kRequiresDos210);
    direct_output(run, kLineEnd);
    run.dos.exit(0);
    return false;
  }
  // A critical error in a call made while an error is on its way out (a
  // handle closed on the way) only fails that call.
  run.dos.install_critical_error_handler([&run](const CriticalError& error) {
    if (std::uncaught_exceptions() == 0) raise_critical_error(run, error);
  });
  run.dos.install_late_write_failure_handler([&run](const LateWriteFailure& failure) {
    if (std::uncaught_exceptions() == 0) raise_late_write_failure(run, failure);
  });
  run.frame.handler_installed = true;
  console_start_up(run);
  run.frame.kept_break_checking = run.dos.break_checking();
  run.dos.set_break_checking(false);
  run.frame.break_checking_taken = true;
  return true;
}

void end_the_run(Run& run, CallSite site) {
  enter_service(run, site);
  close_all_channels(run);
  give_back_machine_state(run);
  run.dos.exit(0);
}

void end_by_run_time_error(Run& run, RunTimeError error) {
  // A gathered write that had already failed, unknown till now, came
  // before this error: the run ends with that write's error instead.
  try {
    run.dos.flush();
  } catch (const RunTimeError& earlier) {
    error = earlier;
    run.channels.opening.reset();
  }
  run.frame.current_error = error.number;
  direct_line_end(run);
  direct_output(run, run_time_error_line(error));
  direct_line_end(run);
  // A channel whose close fails on the way out is released all the same,
  // and there is no second report.
  while (!run.channels.open.empty()) {
    try {
      close_all_channels(run);
    } catch (const RunTimeError&) {
    }
  }
  if (run.console.route == ConsoleRoute::kScreen && run.console.standard_input_is_console) {
    direct_line_end(run);
    direct_output(run, kClosingPrompt);
    short_pause();
    run.dos.flush_input_and_wait_key();
    direct_line_end(run);
  }
  give_back_machine_state(run);
  run.dos.exit(0);
}

RunOutcome run_program(Dos& dos, Display& display, RunDriver driver) {
  Run run(dos, display);
  try {
    // Once the critical-error handler is installed, a call of the start-up
    // itself can fail.
    if (start_up(run)) driver(run);
  } catch (const RunTimeError& error) {
    end_by_run_time_error(run, error);
  } catch (const std::bad_alloc&) {
    // A host that refuses the memory of an operation ends the run there.
    end_by_run_time_error(run, RunTimeError{error_number::kOutOfMemory, run.frame.site});
  }
  if (!run.frame.current_error) run.channels.opening.reset();
  return {run.frame.current_error, run.list_bytes_seen, std::move(run.channels.opening),
          std::move(run.channels.created)};
}

}  // namespace dirarad
