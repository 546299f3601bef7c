/*
 * Turns a finished run into what the host is told: hint lines on standard error and an exit
 * status. run_end only gathers facts, from the outcome, the return code and the arguments, into a
 * RunEnd; leave_the_host then does the writing and picks the status. The version line goes its own
 * way and needs no run.
 */
#include "app/front_door.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "convert/command_line.h"
#include "convert/driver.h"
#include "dos/bytes_of.h"
#include "linux_mode/host_failure.h"
#include "platform/charset/character_set.h"
#include "platform/linux_dos/command_tail.h"
#include "platform/terminal/host_output.h"

namespace dirarad {

namespace {

constexpr std::string_view kVersionLine = "dirarad " DIRARAD_VERSION "\n";

bool exit_status_asked() {
  const char* value = std::getenv("DIRARAD_EXIT_STATUS");
  // Any value but an empty one counts as asking, so DIRARAD_EXIT_STATUS=0 asks too.
  return value != nullptr && *value != '\0';
}

bool an_argument_holds_a_space(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).find(' ') != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

RunEnd run_end(const RunOutcome& outcome, int return_code, int argc, const char* const* argv) {
  RunEnd end{return_code, outcome.reported_error, {}};
  HintFacts& hints = end.hints;
  hints.help_asked = only_argument(argc, argv, "--help");
  hints.command_text = command_text(command_tail_of(argc, argv));
  hints.argument_held_a_space = an_argument_holds_a_space(argc, argv);
  hints.bare_line_feeds = bare_line_feeds(outcome.list_bytes_seen);
  hints.utf8 = looks_like_utf8(outcome.list_bytes_seen);
  // An open broken off on another channel, or one without a reported error, gives no hint about
  // the input; the check of reported_error also guards the dereference below.
  if (const auto& open = outcome.broken_open;
      open && outcome.reported_error && open->number == kInputChannel) {
    hints.broken_input_open = BrokenInputOpen{
        *outcome.reported_error, open->normalised.empty() ? open->name : open->normalised,
        open->name.find('\t') != std::string::npos, open->working_directory_too_long};
  }
  if (const auto created = outcome.created.find(kInputChannel); created != outcome.created.end()) {
    hints.created_input = created->second;
  }
  return end;
}

int leave_the_host(const RunEnd& end) {
  const std::string lines = hint_lines(end.hints, character_set_is_utf8());
  if (!lines.empty()) HostOutput(STDERR_FILENO).write(bytes_of(lines));
  if (end.reported_error && exit_status_asked()) return *end.reported_error;
  return end.return_code;
}

int write_version_line() { return write_asked_text(kVersionLine); }

}  // namespace dirarad
