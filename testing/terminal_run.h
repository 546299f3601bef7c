// Runs the built program on a pseudo-terminal of its own, which is its
// controlling terminal, standard input, output and error. The test plays
// the terminal: it answers each cursor-position query, keeps every byte the
// program sends, and presses a key whenever the program waits for one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

namespace dirarad::testing {

struct TerminalRunOptions {
  std::filesystem::path directory;
  int columns = 80;
  int rows = 25;
  // Sent for each cursor-position query; none when empty.
  std::optional<std::string> answer = "\x1b[1;1R";
  std::optional<std::string> term = "xterm";  // unset when empty
  std::string locale = "C.UTF-8";             // LC_ALL
  std::vector<std::string> environment;       // added to the locale and PATH
  std::optional<long> file_size_limit;        // RLIMIT_FSIZE in bytes
  bool write_through = false;                 // the build that writes every record through
  std::string typed_ahead;                    // typed before the program starts
  std::string key = "x";                      // pressed at each key wait
  // Sent to the program once this many bytes have come, or instead, with
  // signal_without_line_editing, once the terminal reads without line
  // editing (as the cursor query sets it while the answer is awaited).
  std::optional<int> signal;
  std::size_t signal_after_bytes = 1;
  bool signal_without_line_editing = false;
  // A terminal that stops taking output once signal_after_bytes have come
  // (its reader stopped, as after Ctrl-S): the signal is sent once the
  // program sleeps on its full buffer, and the rest is read only after the
  // program has ended.
  bool stall_before_signal = false;
};

struct TerminalRunResult {
  std::string bytes;          // all that reached the terminal, echoes of typed keys included
  std::string left_in_input;  // what the terminal's input held when the program had ended
  int exit_code = -1;         // -1 when a signal ended it
  int signal = 0;
  bool waited_for_a_key = false;
  bool modes_given_back = false;  // the terminal's modes are as before the program
};

TerminalRunResult run_on_terminal(const std::vector<std::string>& arguments,
                                  const TerminalRunOptions& options);

// Whether the terminal of fd is set to read single keys, as the program's
// key wait sets it: no line editing and no signal keys.
bool reads_single_keys(int fd);

// Whether two terminal modes are the same as a program sets them: the
// flags and the control characters.
bool same_modes(const termios& a, const termios& b);

// What was typed on the terminal of fd and is still unread, a line not yet
// ended included, read now without waiting; its modes are kept.
std::string unread_input(int fd);

// The echo of typed lines, as a terminal in its usual modes sends it: each
// LF as CR LF.
std::string as_echoed(std::string_view typed);

// What fd gives until it has given text, which ends it (or until its end).
std::string read_until(int fd, std::string_view text);

// Written to the terminal's far side once the program has ended: what
// comes before it is all that the program wrote.
inline constexpr std::string_view kEndMark = "<the program has ended>";

// The program's question where the terminal's cursor stands.
inline constexpr std::string_view kCursorQuery = "\x1b[6n";

}  // namespace dirarad::testing
