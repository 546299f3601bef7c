// The program's entry: the Linux DOS and the terminal, the start-up, then
// the run driver once.
#include "convert/driver.h"
#include "platform/linux_dos.h"
#include "platform/terminal_display.h"
#include "services/run_frame.h"

int main(int argc, char** argv) {
  dirarad::LinuxDos dos(argc, argv);
  dirarad::TerminalDisplay display(dos.standard_output());
  dirarad::run_program(dos, display, dirarad::run_driver);
  return dos.exit_code();
}
