// A PC text display for the tests: a grid of cells with byte and attribute,
// the BIOS cursor and its shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/display.h"

namespace dirarad::testing {

struct Cell {
  unsigned char character = ' ';
  std::uint8_t attribute = 7;
};

class FakeDisplay final : public Display {
 public:
  FakeDisplay(int columns = 80, int rows = 25);

  VideoMode mode;
  std::optional<std::uint8_t> last_row_value;  // 11h/30h; nullopt where the BIOS has none
  bool monochrome_adapter = false;
  bool takes_text_only = false;  // a terminal that takes no control sequences
  CursorState cursor_state;
  int scrolls = 0;  // calls of 06h
  int stores = 0;   // stores into display memory

  // Row and column from 0. A row as text, one byte a cell.
  std::string row_text(int row) const;
  const Cell& cell(int row, int column) const;
  // Fills every cell with a byte, attribute 0, to tell untouched cells apart.
  void fill(unsigned char character, std::uint8_t attribute = 0);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  VideoMode video_mode() override { return mode; }
  std::optional<std::uint8_t> last_row() override { return last_row_value; }
  bool monochrome() override { return monochrome_adapter; }
  CursorState cursor() override { return cursor_state; }
  void set_cursor(std::uint8_t row, std::uint8_t column) override;
  void set_cursor_shape(CursorShape shape) override { cursor_state.shape = shape; }
  void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                 std::uint8_t lines, std::uint8_t attribute) override;
  void store(std::uint8_t row, std::uint8_t column, std::span<const unsigned char> characters,
             std::uint8_t attribute) override;
  bool text_only() override { return takes_text_only; }

 private:
  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace dirarad::testing
