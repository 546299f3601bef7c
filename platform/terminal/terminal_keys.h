// The keyboard wait of the closing prompt, on the terminal.
#pragma once

namespace dirarad {

// Type-ahead discarded, then one key read without echo and without signal
// keys (so Ctrl-C is a key); the terminal's modes are given back after it.
// A standard input that is no terminal is read for one byte.
void wait_for_key(int fd);

}  // namespace dirarad
