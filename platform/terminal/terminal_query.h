// The cursor-position query: the terminal is asked where its cursor stands
// (CSI 6n) and answers ESC [ row ; column R on its input.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

#include "platform/terminal/host_output.h"

namespace dirarad {

// Row and column from 1, as the terminal counts them.
struct TerminalPosition {
  int row = 1;
  int column = 1;

  bool operator==(const TerminalPosition&) const = default;
};

// How long the terminal has to answer before it counts as one that does not.
inline constexpr std::chrono::milliseconds kQueryTimeLimit{300};

// Asks the terminal of output. While the answer is awaited the terminal
// neither echoes nor waits for a line, so the answer cannot reach the screen
// or the shell; its modes are given back afterwards. Keys typed ahead
// belong to the shell: when input already waits at the terminal no
// question is asked, and keys that come while the answer is awaited are
// kept for CON (take_keys_read_by_query), else handed back to the
// terminal's input at the end (hand_back_keys_read_by_query). No answer within the time
// limit, input waiting, or a program that is not in the terminal's
// foreground (a mode change would stop it): nullopt.
std::optional<TerminalPosition> query_cursor_position(
    HostOutput& output, std::chrono::milliseconds limit = kQueryTimeLimit);

// The terminal's own modes as the query found them, if it asked: those
// to give back, whatever a failed restore after it left.
std::optional<termios> modes_before_query();

// The keys that the query read, given up: CON reads them first.
std::string take_keys_read_by_query();
// Keys typed during the run are not the closing prompt's answer.
void drop_keys_read_by_query();
// The keys that the query read and nothing took, put back into the input
// of the terminal of fd, as if typed again, for the shell. A terminal that
// refuses (a host that no longer lets a program do so) loses them.
void hand_back_keys_read_by_query(int fd);

// The last complete answer within bytes, whatever else they hold, and
// where it stands in them.
struct CursorReport {
  TerminalPosition position;
  std::size_t begin = 0;
  std::size_t end = 0;  // just after its R
};
std::optional<CursorReport> find_cursor_report(std::string_view bytes);
std::optional<TerminalPosition> parse_cursor_report(std::string_view bytes);

}  // namespace dirarad
