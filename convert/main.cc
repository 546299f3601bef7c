// The program's entry: the Linux DOS and the terminal, the start-up, then
// the run driver once.
#include "convert/driver.h"
#include "platform/linux_dos.h"
#include "platform/terminal_display.h"
#include "services/run_frame.h"

// A build for the tests writes every record through as it comes, to hold
// the gathered writes up against.
#ifdef DIRARAD_WRITE_THROUGH
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kWriteThrough;
#else
constexpr dirarad::FileWrites kFileWrites = dirarad::FileWrites::kGathered;
#endif

int main(int argc, char** argv) {
  dirarad::LinuxDos dos(argc, argv, kFileWrites);
  dirarad::TerminalDisplay display(dos.standard_output());
  dirarad::run_program(dos, display, dirarad::run_driver);
  return dos.exit_code();
}
