#include "services/console.h"

#include "dos/byte_scan.h"
#include "services/run.h"
#include "services/screen_route.h"

namespace dirarad {

namespace {

constexpr std::size_t kLongestFittingText = 255;
constexpr int kRowsWithoutRowService = 25;
constexpr CursorShape kStandardShape{7, 7};
constexpr CursorShape kStandardMonochromeShape{12, 12};

// A handle is the console when it is a character device that is the
// standard input or the standard output device.
bool is_console(Run& run, std::uint16_t handle) {
  const DosResult info = run.dos.device_information(handle);
  return info.ok() && (info.value & device_info::kCharacterDevice) != 0 &&
         (info.value & (device_info::kStandardInput | device_info::kStandardOutput)) != 0;
}

void stream_line_end(Run& run) {
  run.dos.write_bytes(1, kLineEnd);
  run.console.stream_column = 1;
}

// The next byte 0, CR or LF: the bytes before it go out as they are.
const unsigned char* next_control(const unsigned char* from, const unsigned char* end) {
  return find_first_of(from, end, 0, '\r', '\n', '\n');
}

// Byte 0 is written as nothing and each CR or LF as CR LF; one DOS write
// per byte, whose result is not looked at.
void stream_write(Run& run, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto run_end =
        static_cast<std::size_t>(next_control(bytes + i, bytes + text.size()) - bytes);
    run.dos.write_bytes(1, {bytes + i, run_end - i});
    run.console.stream_column += static_cast<int>(run_end - i);
    if (run_end == text.size()) break;
    if (bytes[run_end] != 0) stream_line_end(run);
    i = run_end + 1;
  }
}

// A line that holds no byte 0, CR or LF, and its line end. (The text goes
// from where it stands: a copy of it joined to the line end would be read
// back before it had reached the cache, which stalls every line.)
void write_stream_line(Run& run, std::string_view text) {
  run.dos.write_bytes(1, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  stream_line_end(run);
}

bool holds_control(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  return next_control(bytes, bytes + text.size()) != bytes + text.size();
}

bool as_stream(const Console& console) {
  return console.route == ConsoleRoute::kStream || console.text_only;
}

void line_end(Run& run) {
  if (!as_stream(run.console)) {
    screen_new_line(run);
  } else {
    stream_line_end(run);
  }
}

// The fit check: a text longer than what is left of the line, when some of
// it is used, begins on the next.
bool fit_check_moves(const Console& console, std::string_view text) {
  const int used = (as_stream(console) ? console.stream_column : console.column) - 1;
  return used > 0 && (text.size() > static_cast<std::size_t>(console.width - used) ||
                      text.size() > kLongestFittingText);
}

// The fit check, the text and its line end; plain: the text is known to
// hold no byte 0, CR or LF.
void write_line(Run& run, std::string_view text, bool plain) {
  Console& console = run.console;
  if (fit_check_moves(console, text)) line_end(run);
  if (!as_stream(console)) {
    screen_write(run, text);
    screen_new_line(run);
  } else if (plain || !holds_control(text)) {
    write_stream_line(run, text);
  } else {
    stream_write(run, text);
    stream_line_end(run);
  }
}

}  // namespace

void console_start_up(Run& run) {
  Console& console = run.console;
  console.route = is_console(run, 1) ? ConsoleRoute::kScreen : ConsoleRoute::kStream;
  console.standard_input_is_console = is_console(run, 0);
  console.text_only = console.route == ConsoleRoute::kScreen && run.display.text_only();
  console.keys_drawn = console.route == ConsoleRoute::kScreen && !console.text_only &&
                       run.display.draws_typed_keys();

  console.width = run.display.video_mode().columns;
  const auto last_row = run.display.last_row();
  console.rows = last_row ? *last_row + 1 : kRowsWithoutRowService;
  console.monochrome = run.display.monochrome();

  const CursorState cursor = run.display.cursor();
  console.start_up_shape = cursor.shape;
  console.row = cursor.row + 1;
  console.column = cursor.column + 1;
  if (console.column > console.width) console.column = console.width;
  // Row R lies outside the scrolling region: output starts a row higher,
  // once the region has scrolled to make room.
  if (console.row >= console.rows) {
    console.row = console.rows - 1;
    console.scroll_pending = true;
  }
  console.stream_column = 1;
}

void write_console_line(Run& run, std::string_view text) { write_line(run, text, false); }

void write_console_line(Run& run, PlainText line) {
  if (line.line_end_follows && !fit_check_moves(run.console, line.text) && as_stream(run.console)) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.text.data());
    run.dos.write_bytes(1, {bytes, line.text.size() + sizeof kLineEnd});
    run.console.stream_column = 1;
    return;
  }
  write_line(run, line.text, true);
}

bool console_takes_plain_lines(const Console& console) {
  return as_stream(console) && console.stream_column == 1;
}

void report_line_end(Run& run) {
  Console& console = run.console;
  console.column = 1;
  if (console.row < console.rows - 1) ++console.row;
}

void screen_restore(Run& run) {
  Console& console = run.console;
  if (!console.taken_over) return;
  const int column = console.column > console.width ? console.width : console.column;
  run.display.set_cursor(static_cast<std::uint8_t>(console.row - 1),
                         static_cast<std::uint8_t>(column - 1));
  CursorShape shape = console.start_up_shape;
  if (shape.start_line > shape.end_line) {
    shape = console.monochrome ? kStandardMonochromeShape : kStandardShape;
  }
  run.display.set_cursor_shape(shape);
  console.taken_over = false;
}

void before_typed_keys(Run& run) { screen_cursor_to_display(run); }

void after_typed_keys(Run& run) {
  Console& console = run.console;
  const CursorState cursor = run.display.cursor();
  // Where the read began, nothing was typed: a full line's cursor stays.
  const int column = console.column > console.width ? console.width : console.column;
  if (cursor.row + 1 == console.row && cursor.column + 1 == column) return;
  console.row = cursor.row + 1;
  console.column = cursor.column + 1;
}

void screen_cursor_from_display(Run& run) {
  Console& console = run.console;
  if (!console.taken_over) return;
  const CursorState cursor = run.display.cursor();
  console.row = cursor.row + 1;
  console.column = cursor.column + 1;
}

}  // namespace dirarad
