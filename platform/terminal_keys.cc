#include "platform/terminal_keys.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal_guard.h"

namespace dirarad {

namespace {

// A read that ends at a byte, the end of the data or a vanished terminal;
// an input left non-blocking is waited for.
void read_one_byte(int fd) {
  unsigned char key = 0;
  for (;;) {
    if (::read(fd, &key, 1) >= 0) return;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else if (errno != EINTR) {
      return;
    }
  }
}

// Single keys as they are typed: no line editing, no echo, no signal keys,
// and no flow control, which would keep Ctrl-S and Ctrl-Q for itself.
termios single_keys(const termios& original) {
  termios keys = original;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  return keys;
}

}  // namespace

void wait_for_key(int fd) {
  termios original{};
  if (isatty(fd) != 1 || tcgetattr(fd, &original) != 0) {
    read_one_byte(fd);
    return;
  }
  guard_terminal();
  const termios keys = single_keys(original);
  note_modes_changed(fd, original, keys);
  tcsetattr(fd, TCSANOW, &keys);
  // Keys typed during the run are not the answer.
  tcflush(fd, TCIFLUSH);
  read_one_byte(fd);
  // The rest of a key that sends several bytes (an arrow, a function key)
  // goes with it rather than to the shell.
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &original);
  note_modes_given_back();
}

}  // namespace dirarad
