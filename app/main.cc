// The program's entry: the Linux DOS and the terminal, the start-up, then
// the run driver once; then what the host is told of the run.
#include <algorithm>
#include <new>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "app/front_door.h"
#include "convert/driver.h"
#include "dos/bytes_of.h"
#include "linux_mode/linux_mode.h"
#include "linux_mode/options.h"
#include "platform/linux_dos/command_tail.h"
#include "platform/linux_dos/linux_dos.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_display.h"
#include "services/run_frame.h"
#include "services/run_memory.h"

// A build for the tests writes every record through as it comes, to hold
// the gathered writes up against.
#ifdef DIRARAD_WRITE_THROUGH
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kWriteThrough;
#else
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kGathered;
#endif

// As the host's loader says when it has no room for the program.
constexpr std::string_view kNoRoomToStart = "dirarad: not enough memory to start\n";
constexpr int kNeverStarted = 127;

// A program that the host cannot give room to start never starts, as a
// program too big for the memory, with nothing touched.
int never_started() {
  dirarad::HostOutput(STDERR_FILENO, dirarad::HostOutput::Clock::now,
                      dirarad::HostOutput::Buffer::kWhenTaken)
      .write(dirarad::bytes_of(kNoRoomToStart));
  return kNeverStarted;
}

int main(int argc, char** argv) {
  // Only a long option, wherever it stands, selects the Linux mode: a DOS
  // command line without one takes no memory before the host has given the
  // program room to start.
  if (std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument).starts_with("--");
      })) {
    // The Linux mode answers every refusal of its own, once the host has
    // room to raise one; one before it starts is a program that has no
    // room to start.
    if (!dirarad::room_to_start()) return never_started();
    try {
      const std::vector<std::string_view> arguments(argv + 1, argv + argc);
      if (dirarad::selects_linux_mode(arguments)) return dirarad::run_linux_mode(arguments);
    } catch (const std::bad_alloc&) {
      return never_started();
    }
  }
  if (dirarad::only_argument(argc, argv, "--version")) return dirarad::write_version_line();
  if (!dirarad::room_to_start()) return never_started();
  dirarad::RunEnd end;
  {
    dirarad::LinuxDos dos(argc, argv, kFileWrites);
    dirarad::TerminalDisplay display(dos.standard_output());
    const dirarad::RunOutcome outcome = dirarad::run_program(dos, display, dirarad::run_driver);
    end = dirarad::run_end(outcome, dos.exit_code(), argc, argv);
  }
  return dirarad::leave_the_host(end);
}
