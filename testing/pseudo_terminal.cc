/*
 * Opens a master, sizes the terminal and opens its slave by name; when a step throws, the fds
 * taken so far are closed by their holders.
 */
#include "testing/pseudo_terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>

namespace dirarad::testing {

PseudoTerminal open_pseudo_terminal(int rows, int columns) {
  PseudoTerminal terminal;
  terminal.master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int master = terminal.master.get();
  // The slave stays locked until unlockpt, so this must come before its open below.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  terminal.slave_name = ptsname(master);
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  terminal.slave.reset(::open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.slave.get() < 0) throw std::runtime_error("no pseudo-terminal");
  return terminal;
}

}  // namespace dirarad::testing
