// Console output: where the converter shows its text while it runs. The
// route is chosen once at start-up: straight into the display when standard
// output is the console (the screen route), else through DOS to standard
// output (the stream route).
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/display.h"

namespace dirarad {

struct Run;

enum class ConsoleRoute { kScreen, kStream };

// Every line that DOS and the console write ends so.
inline constexpr unsigned char kLineEnd[] = {'\r', '\n'};

// The console's state for one run. Rows and columns count from 1.
struct Console {
  ConsoleRoute route = ConsoleRoute::kStream;
  bool standard_input_is_console = false;
  // The screen route on a display that takes text only: the text goes as
  // on the stream route; the closing prompt stays the screen route's.
  bool text_only = false;

  // Screen geometry, read at start-up whatever the route.
  int width = 80;  // W: 80 or 40
  int rows = 25;   // R; the scrolling region is rows 1 to R - 1

  // The screen cursor. The column runs to W + 1, a full line whose next
  // printable character first moves to the next line.
  int row = 1;
  int column = 1;

  // The cursor started on row R: the region scrolls once when the display
  // is taken over.
  bool scroll_pending = false;
  // The screen route has stored a character or moved the cursor.
  bool taken_over = false;
  CursorShape start_up_shape;
  bool monochrome = false;

  // The screen route draws the keys typed for CON (the display does, at
  // its cursor).
  bool keys_drawn = false;

  // The stream route's column, for the fit check only.
  int stream_column = 1;
};

inline constexpr std::uint8_t kTextAttribute = 7;

// Chooses the route, finds whether standard input is the console, reads the
// geometry and the cursor. Writes nothing.
void console_start_up(Run& run);

// The fit check, the text, then one line end. Never fails.
void write_console_line(Run& run, std::string_view text);
// A text known to hold no byte 0, CR or LF; line_end_follows: a CR LF
// stands right after it in memory, so that the line goes out as it stands.
struct PlainText {
  std::string_view text;
  bool line_end_follows = false;
};
void write_console_line(Run& run, PlainText line);

// Lines that hold no byte 0, CR or LF go out as their text and CR LF, with
// no fit check moving them, one after another (the stream route at the
// start of a line).
bool console_takes_plain_lines(const Console& console);

// After a line end of the report, which DOS itself writes: the screen
// cursor goes to column 1 and down a row unless it is on the region's last.
void report_line_end(Run& run);

// At the end of the run: the hardware cursor back at the screen cursor,
// shown again, when the screen route took the display over.
void screen_restore(Run& run);

// A read of CON on a channel (of the standard input device) may wait for
// keys typed at the screen: the display draws them from its cursor, so it
// is taken over and its cursor placed at the screen cursor before, and the
// screen cursor follows where the keys left it after.
inline bool reads_typed_keys(const Console& console, bool standard_input_device) {
  return standard_input_device && console.keys_drawn;
}
void before_typed_keys(Run& run);
void after_typed_keys(Run& run);

// A write that the host had answered in full has failed late: the display
// has gone back to the cursor it had at that write, and so the screen
// cursor goes back there. (Every write comes after a line end, at column 1.)
void screen_cursor_from_display(Run& run);

}  // namespace dirarad
