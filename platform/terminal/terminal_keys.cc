#include "platform/terminal/terminal_keys.h"

#include <string>
#include <termios.h>

#include "platform/host/host_io.h"
#include "platform/host/signals.h"
#include "platform/terminal/late_cursor_report.h"
#include "platform/terminal/repaint_after_stop.h"
#include "platform/terminal/terminal_query.h"
#include "platform/terminal/typed_lines.h"

namespace dirarad {

namespace {

// A read that ends at a byte, the end of the data or a vanished terminal;
// an input left non-blocking is waited for.
void read_one_byte(int fd) {
  wait_for_input(fd);
  unsigned char key = 0;
  host::read_some(fd, {&key, 1});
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

// One key; a late answer to the start-up's cursor query that comes in the
// wait is none, and an ESC counts once the bytes after it rule that out.
void read_key(int fd) {
  if (!cursor_report_awaited(fd)) {
    read_one_byte(fd);
    return;
  }
  LateReportFilter late_report;
  std::string passed;
  while (passed.empty()) {
    wait_for_input(fd);
    unsigned char byte = 0;
    if (host::read_some(fd, {&byte, 1}) <= 0) return;
    late_report.feed({&byte, 1}, passed);
  }
}

}  // namespace

void wait_for_key(int fd) {
  // Keys typed during the run are not the answer; the terminal's own modes
  // are the ones to give back after it.
  give_back_typed_keys();
  drop_keys_read_by_query();
  if (!host::is_terminal(fd)) {
    read_one_byte(fd);
    return;
  }
  install_signal_exits();
  // No mode is set from the background: the modes are taken once the
  // program is in the foreground, and where it cannot wait for that, a key
  // is read as the terminal gives it.
  termios original{};
  if (!stop_until_in_foreground(fd) || host::tcgetattr(fd, &original) != 0) {
    read_one_byte(fd);
    return;
  }
  const termios keys = single_keys(original);
  note_modes_changed(fd, original, keys);
  host::tcsetattr(fd, TCSANOW, &keys);
  // Keys typed during the run are not the answer.
  host::tcflush(fd, TCIFLUSH);
  read_key(fd);
  // The rest of a key that sends several bytes (an arrow, a function key)
  // goes with it rather than to the shell.
  host::tcflush(fd, TCIFLUSH);
  host::tcsetattr(fd, TCSANOW, &original);
  note_modes_given_back();
}

}  // namespace dirarad
