// The display's own cells: the character and attribute of each cell of
// rows by width, as the display last drew it. A cell never drawn is a
// blank in attribute 7. They are what the display draws again when the
// terminal was used by another program meanwhile (a stop). Rows and
// columns count from 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dirarad {

struct Cell {
  unsigned char character = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

class DisplayCells {
 public:
  DisplayCells(int rows, int width);

  int rows() const { return rows_; }
  int width() const { return width_; }
  Cell at(int row, int column) const { return cells_[index(row, column)]; }
  // Whether the cell is as one never drawn.
  bool blank(int row, int column) const { return at(row, column) == Cell{}; }

  // The characters from column on; those beyond the last column, or on a
  // row the display does not have, are not kept.
  void store(int row, int column, std::span<const unsigned char> characters,
             std::uint8_t attribute);
  // Rows top to bottom up by lines, the blanks brought in in attribute; no
  // lines, or more than the rows hold, clears them all.
  void scroll_up(int top, int bottom, int lines, std::uint8_t attribute);

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(stored_row_[static_cast<std::size_t>(row)]) *
               static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column);
  }

  int rows_;
  int width_;
  std::vector<Cell> cells_;
  // Where each screen row's cells are kept: a scroll moves these, not the
  // cells, since the screen route scrolls at every line it shows.
  std::vector<int> stored_row_;
};

}  // namespace dirarad
