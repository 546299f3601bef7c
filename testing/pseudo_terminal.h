// A pseudo-terminal for a test: the master side, which the test plays as
// the terminal, and the slave side, which a program is given. Neither fd
// passes to a program that the test runs (both are close-on-exec): a child
// opens the slave again by its name.
#pragma once

#include <string>

#include "testing/owned_fd.h"

namespace dirarad::testing {

struct PseudoTerminal {
  OwnedFd master;  // what the program writes is read here; what is typed, written
  // Held open by the test too, so that the terminal outlives the program.
  OwnedFd slave;
  std::string slave_name;  // for a child that opens it as its controlling terminal
};

// A new pseudo-terminal of rows by columns, in its usual modes; throws when
// the host gives none.
PseudoTerminal open_pseudo_terminal(int rows = 25, int columns = 80);

}  // namespace dirarad::testing
