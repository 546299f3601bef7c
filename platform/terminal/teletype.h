// The PC's teletype output, as DOS's console draws its own text (the BIOS
// video service's write-as-teletype under DOS's character output): each
// byte at the teletype cursor, which it moves on. Rows and columns count
// from 0.
//
// CR goes to column 0; LF one row down, the whole screen (rows 0 to
// rows - 1) scrolling up at the last row; BS one column left without
// erasing, never past column 0; BEL rings; a tab is spaces up to the next
// multiple of 8, as DOS's console expands it; every other byte is its
// glyph, after which a cursor beyond the last column moves at once to
// column 0 of the next row. The PC does not hold a wrap back.
#pragma once

#include <span>

namespace dirarad {

struct TeletypeCursor {
  int row = 0;
  int column = 0;
  bool operator==(const TeletypeCursor&) const = default;
};

// Where the teletype's bytes go.
class TeletypeTarget {
 public:
  virtual void glyph(int row, int column, unsigned char byte) = 0;
  virtual void scroll_screen() = 0;  // every row up by one, a blank row at the foot
  virtual void ring() = 0;

 protected:
  ~TeletypeTarget() = default;
};

struct TeletypeScreen {
  int width = 80;
  int rows = 25;
};

// The bytes drawn from cursor on; cursor is left where they leave it.
void teletype(std::span<const unsigned char> bytes, TeletypeScreen screen, TeletypeCursor& cursor,
              TeletypeTarget& target);

}  // namespace dirarad
