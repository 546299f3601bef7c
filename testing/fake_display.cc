/*
 * Keeps a text screen in memory, its cells in one vector row by row, so that tests can read back
 * what was drawn. Positions outside the grid throw std::out_of_range instead of being clipped. The
 * counters scrolls and stores go up before the check, so calls that throw are counted too.
 */
#include "testing/fake_display.h"

#include <stdexcept>

namespace dirarad::testing {

FakeDisplay::FakeDisplay(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {
  mode.columns = static_cast<std::uint8_t>(columns);
  // A display of 25 rows starts with no last row to report; one of 43 rows reports 42.
  if (rows != 25) last_row_value = static_cast<std::uint8_t>(rows - 1);
}

std::string FakeDisplay::row_text(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    text += static_cast<char>(cell(row, column).character);
  }
  return text;
}

const Cell& FakeDisplay::cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
    throw std::out_of_range("cell outside the display");
  }
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

void FakeDisplay::fill(unsigned char character, std::uint8_t attribute) {
  for (Cell& c : cells_) c = Cell{character, attribute};
}

void FakeDisplay::set_cursor(std::uint8_t row, std::uint8_t column) {
  if (row >= rows_ || column >= columns_) throw std::out_of_range("cursor outside the display");
  cursor_state.row = row;
  cursor_state.column = column;
}

void FakeDisplay::scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                            std::uint8_t right, std::uint8_t lines, std::uint8_t attribute) {
  ++scrolls;
  if (bottom >= rows_ || right >= columns_ || top > bottom || left > right) {
    throw std::out_of_range("scroll window outside the display");
  }
  const int height = bottom - top + 1;
  // A count of 0, or of the window's height or more, blanks the whole window. With rows 5 to 9
  // scrolled by 2, row 5 takes row 7, and rows 8 and 9 turn blank.
  const int by = lines == 0 || lines >= height ? height : lines;
  // Goes from top to bottom because each source row lies below its target and must be copied
  // before it is overwritten.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      Cell& target = cells_[static_cast<std::size_t>(row * columns_ + column)];
      const int from = row + by;
      target = from <= bottom ? cell(from, column) : Cell{' ', attribute};
    }
  }
}

void FakeDisplay::store(std::uint8_t row, std::uint8_t column,
                        std::span<const unsigned char> characters, std::uint8_t attribute) {
  ++stores;
  // Text does not wrap: on 80 columns, 2 characters fit at column 78 and 3 throw.
  if (row >= rows_ || column + characters.size() > static_cast<std::size_t>(columns_)) {
    throw std::out_of_range("store outside the display");
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    cells_[static_cast<std::size_t>(row * columns_) + column + i] = Cell{characters[i], attribute};
  }
}

}  // namespace dirarad::testing
