// The program's entry: the Linux DOS and the terminal, the start-up, then
// the run driver once; then what the host is told of the run.
#include "convert/driver.h"
#include "platform/command_tail.h"
#include "app/front_door.h"
#include "app/linux_mode.h"
#include "app/linux_options.h"
#include "platform/linux_dos.h"
#include "platform/terminal_display.h"
#include "services/run_frame.h"

#include <string_view>
#include <vector>

// A build for the tests writes every record through as it comes, to hold
// the gathered writes up against.
#ifdef DIRARAD_WRITE_THROUGH
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kWriteThrough;
#else
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kGathered;
#endif

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (dirarad::selects_linux_mode(arguments)) return dirarad::run_linux_mode(arguments);
  if (dirarad::only_argument(argc, argv, "--version")) {
    dirarad::write_version_line();
    return 0;
  }
  dirarad::RunEnd end;
  {
    dirarad::LinuxDos dos(argc, argv, kFileWrites);
    dirarad::TerminalDisplay display(dos.standard_output());
    const dirarad::RunOutcome outcome = dirarad::run_program(dos, display, dirarad::run_driver);
    end = dirarad::run_end(outcome, dos.exit_code(), argc, argv);
  }
  return dirarad::leave_the_host(end);
}
