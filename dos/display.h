// The PC text display as the console's screen route sees it: the BIOS video
// service (interrupt 10h) and the display memory of the active page.
// Rows and columns here are counted from 0, as the BIOS counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace dirarad {

struct VideoMode {
  std::uint8_t mode = 3;      // 0Fh: AL
  std::uint8_t columns = 80;  // 0Fh: AH, the W of the console
  std::uint8_t page = 0;      // 0Fh: BH
};

struct CursorShape {
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
};

struct CursorState {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  CursorShape shape;
};

class Display {
 public:
  virtual ~Display() = default;

  virtual VideoMode video_mode() = 0;                  // 0Fh
  virtual std::optional<std::uint8_t> last_row() = 0;  // 11h/30h: DL, where the BIOS has it
  virtual bool monochrome() = 0;                       // a monochrome adapter is active
  virtual CursorState cursor() = 0;                    // 03h
  virtual void set_cursor(std::uint8_t row, std::uint8_t column) = 0;  // 02h
  virtual void set_cursor_shape(CursorShape shape) = 0;                // 01h
  // 06h: scroll rows top to bottom, columns left to right up by lines (0
  // clears the window); the rows brought in are blanks of attribute.
  virtual void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                         std::uint8_t right, std::uint8_t lines, std::uint8_t attribute) = 0;
  // Display memory: characters stored from (row, column) along the row,
  // each with attribute. The caller never runs past the end of the row.
  virtual void store(std::uint8_t row, std::uint8_t column,
                     std::span<const unsigned char> characters, std::uint8_t attribute) = 0;

  // A host's display that takes text alone, with no cells or cursor to
  // control (a terminal that cannot take control sequences): the console
  // writes to it as to a stream, and nothing else here is called.
  virtual bool text_only() { return false; }
  // The keys typed for CON at the host's keyboard are drawn on this display,
  // at its cursor, which they move on (the console takes its cursor from
  // the display after such a read).
  virtual bool draws_typed_keys() { return false; }
};

}  // namespace dirarad
