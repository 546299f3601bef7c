// The terminal as the PC text display: cells of code page 437 characters
// shown through VT100/xterm control sequences.
//
// The BIOS cursor position (set_cursor) is where the terminal's cursor
// stands after every call that moves it, so that what DOS writes itself
// (the report, the bell) lands at the screen cursor. The scrolling margins cover the whole
// screen except inside scroll_up, so that DOS's own line feed on the last
// row scrolls the whole screen, as a DOS teletype does.
//
// On a standard output that is no terminal nothing is queried or written:
// the display is 80 columns by 25 rows with the cursor on the last row.
// On a terminal the geometry is the terminal's: 80 columns from 80 up, else
// 40 (a terminal narrower than 40 shows the columns it has, the rest are
// cut off); the rows are the terminal's, from 2 to 256. It is read once, at
// start-up, as the BIOS video mode is.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/host_output.h"
#include "platform/terminal_query.h"

namespace dirarad {

class TerminalDisplay final : public Display {
 public:
  // query_limit: how long the terminal has to answer the cursor query.
  explicit TerminalDisplay(HostOutput& output,
                           std::chrono::milliseconds query_limit = kQueryTimeLimit);
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;
  ~TerminalDisplay() override;  // the terminal given back as it was found

  VideoMode video_mode() override;
  std::optional<std::uint8_t> last_row() override;
  bool monochrome() override;
  // The first call asks the terminal; without an answer the cursor is on
  // the last row, column 0.
  CursorState cursor() override;
  void set_cursor(std::uint8_t row, std::uint8_t column) override;
  // A start line with bit 5 set hides the cursor; any other shape shows it.
  void set_cursor_shape(CursorShape shape) override;
  // Whole rows scroll and clear: on a terminal wider than W the columns
  // beyond it go with their rows. The blanks brought in take the colours
  // of attribute.
  void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                 std::uint8_t lines, std::uint8_t attribute) override;
  // Each byte as its code page 437 glyph: in UTF-8 when the locale's
  // character set is UTF-8, else as cp437_ascii shows it.
  void store(std::uint8_t row, std::uint8_t column, std::span<const unsigned char> characters,
             std::uint8_t attribute) override;

 private:
  struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
  };

  void move_to(Position position);
  void use_attribute(std::uint8_t attribute);
  // Writes the call's bytes with the cursor back at the BIOS cursor.
  void finish_call();

  HostOutput& output_;
  std::chrono::milliseconds query_limit_;
  bool terminal_;
  bool utf8_ = false;
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  std::uint8_t width_ = 80;
  int rows_ = 25;

  bool cursor_known_ = false;
  Position bios_cursor_;
  CursorShape shape_;

  // What this call has put together, and where it leaves the terminal's
  // cursor when that is known. Between calls it is not: DOS writes too.
  std::string pending_;
  std::optional<Position> at_;
  bool moved_ = false;
  // The colours last set on the terminal; none set yet when empty.
  std::optional<std::uint8_t> attribute_;
  bool drawn_ = false;
};

}  // namespace dirarad
