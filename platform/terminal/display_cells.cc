/*
 * Keeps the screen's cells, reaching each row through stored_row_. That map stays a permutation of
 * the rows, so no two screen rows share cells and a scroll need only rotate it and blank the rows
 * brought in.
 */
#include "platform/terminal/display_cells.h"

#include <algorithm>
#include <numeric>

namespace dirarad {

DisplayCells::DisplayCells(int rows, int width)
    : rows_(rows),
      width_(width),
      cells_(static_cast<std::size_t>(rows * width)),
      stored_row_(static_cast<std::size_t>(rows)) {
  std::iota(stored_row_.begin(), stored_row_.end(), 0);
}

void DisplayCells::store(int row, int column, std::span<const unsigned char> characters,
                         std::uint8_t attribute) {
  if (row < 0 || row >= rows_ || column < 0 || column >= width_) return;
  const std::size_t kept = std::min(characters.size(), static_cast<std::size_t>(width_ - column));
  Cell* cell = &cells_[index(row, column)];
  for (std::size_t i = 0; i < kept; ++i) cell[i] = {characters[i], attribute};
}

void DisplayCells::scroll_up(int top, int bottom, int lines, std::uint8_t attribute) {
  bottom = std::min(bottom, rows_ - 1);
  if (top < 0 || top > bottom) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  const auto first = stored_row_.begin() + top;
  const auto end = stored_row_.begin() + bottom + 1;
  std::rotate(first, first + lines, end);
  for (int row = bottom - lines + 1; row <= bottom; ++row) {
    const auto cells = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 0));
    std::fill(cells, cells + width_, Cell{' ', attribute});
  }
}

}  // namespace dirarad
