// DOS's own text as the PC's teletype draws it, as golden grids: these
// bytes from this cursor give these cells and this cursor. Untouched cells
// are '.', the rows brought in by a scroll are blank; a grid lists every
// row, trailing '.' and blanks left out.
#include "platform/terminal/teletype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dirarad {
namespace {

// A report of 64 characters, as a missing list gives it.
const std::string kReport = "File not found in line 0 of module DIRARAD  at address 1000:D2F7";
// 31 characters, so a prompt that starts at column 0 leaves the cursor at column 31 with no wrap,
// even at a width of 40.
const std::string kPrompt = "Hit any key to return to system";

// At a width of 40 the report splits into characters 0 to 39 and the 24 that remain; the cases cut
// their expected rows with this.
std::string part(const std::string& text, std::size_t from, std::size_t count) {
  return text.substr(from, count);
}

// The alphabet repeats, so a wrapped character can be told by its place: the 41st has index 40, 40
// % 26 is 14, and that gives the 'o' seen in "o2".
std::string letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Stands in for the screen: the teletype keeps the cursor and the wrapping to itself and reports
// here what to draw, when to scroll and when to ring.
struct Grid final : TeletypeTarget {
  Grid(int width, int rows, const std::vector<std::string>& before) : width_(width) {
    for (int row = 0; row < rows; ++row) {
      // Dots set an untouched cell apart from one written with a blank. The tab case relies on it:
      // "a\tb" must show blanks in columns 1 to 7, where a mere cursor move would leave the old
      // '1' and dots.
      std::string cells(static_cast<std::size_t>(width), '.');
      if (static_cast<std::size_t>(row) < before.size()) {
        // The label overwrites dots from column 0 and has to fit the width, since replace would
        // otherwise make the row longer than the screen.
        cells.replace(0, before[static_cast<std::size_t>(row)].size(),
                      before[static_cast<std::size_t>(row)]);
      }
      cells_.push_back(cells);
    }
  }

  void glyph(int row, int column, unsigned char byte) override {
    // A failed ASSERT returns from this method, so a position off the screen fails the test before
    // the cell is indexed.
    ASSERT_GE(row, 0);
    ASSERT_LT(row, static_cast<int>(cells_.size()));
    ASSERT_GE(column, 0);
    ASSERT_LT(column, width_);
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        static_cast<char>(byte);
  }
  void scroll_screen() override {
    // One row leaves at the top and one comes in at the bottom, so the number of rows stays
    // constant. The new row holds spaces, not dots, as it has been cleared.
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(width_), ' ');
  }
  void ring() override { ++rings; }

  std::vector<std::string> rows() const {
    std::vector<std::string> rows;
    // Works on a copy, so the cells keep their full width. Dots inside a row survive, as in
    // "r3...", but an untouched row and a cleared one both come out empty.
    for (std::string row : cells_) {
      while (!row.empty() && (row.back() == '.' || row.back() == ' ')) row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }

  int width_;
  std::vector<std::string> cells_;
  int rings = 0;
};

struct TeletypeCase {
  const char* title;
  int width;
  TeletypeCursor start;
  std::string bytes;
  std::vector<std::string> grid;  // every row of the screen after the bytes
  TeletypeCursor cursor;
  // The last two fields have defaults and are left out by nearly all the cases. The bell case has
  // to repeat these labels, because a positional initializer can't reach rings without them.
  std::vector<std::string> before = {"r1", "r2", "r3", "r4", "r5"};
  int rings = 0;
};

void PrintTo(const TeletypeCase& c, std::ostream* os) { *os << c.title; }

class TeletypeTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeTest, GivesTheGrid) {
  const TeletypeCase& c = GetParam();
  Grid grid(c.width, 5, c.before);
  // The parameter is const and the teletype moves the cursor it is given, so it works on a copy
  // that is compared afterwards.
  TeletypeCursor cursor = c.start;
  // The length goes along with the pointer, so the end doesn't depend on a terminating zero. The 5
  // must equal the number of rows the grid was built with, or a scroll would come at the wrong
  // row.
  teletype({reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()}, {c.width, 5},
           cursor, grid);
  EXPECT_EQ(grid.rows(), c.grid);
  EXPECT_EQ(cursor, c.cursor);
  EXPECT_EQ(grid.rings, c.rings);
}

const std::string kAround = "\r\n";

// Three cases worth tracing. From the last row at 40, the report scrolls three times, at the first
// line end, at the wrap and at the last line end, so r1 to r3 are gone. A value of 40 on the last
// row scrolls twice, once for the wrap and once for its line end. In "\bab\bc\b\b\bd" the first
// backspace stays at column 0, c replaces b, and the last three backspaces move from column 2 to 0
// and stop there before d replaces a.
INSTANTIATE_TEST_SUITE_P(
    Table, TeletypeTest,
    ::testing::Values(
        // The report: a line end, the line, a line end.
        TeletypeCase{"report_at_40_from_row_1",
                     40,
                     {0, 0},
                     kAround + kReport + kAround,
                     {"r1", part(kReport, 0, 40), part(kReport, 40, 24), "r4", "r5"},
                     {3, 0}},
        TeletypeCase{"report_at_40_from_a_column",
                     40,
                     {1, 7},
                     kAround + kReport + kAround,
                     {"r1", "r2", part(kReport, 0, 40), part(kReport, 40, 24), "r5"},
                     {4, 0}},
        TeletypeCase{"report_at_40_from_the_row_above_the_last",
                     40,
                     {3, 2},
                     kAround + kReport + kAround,
                     {"r3", "r4", part(kReport, 0, 40), part(kReport, 40, 24), ""},
                     {4, 0}},
        TeletypeCase{"report_at_40_from_the_last_row",
                     40,
                     {4, 2},
                     kAround + kReport + kAround,
                     {"r4", "r5", part(kReport, 0, 40), part(kReport, 40, 24), ""},
                     {4, 0}},
        TeletypeCase{"report_at_80_from_row_1",
                     80,
                     {0, 0},
                     kAround + kReport + kAround,
                     {"r1", kReport, "r3", "r4", "r5"},
                     {2, 0}},
        TeletypeCase{"report_at_80_from_a_column",
                     80,
                     {2, 30},
                     kAround + kReport + kAround,
                     {"r1", "r2", "r3", kReport, "r5"},
                     {4, 0}},
        TeletypeCase{"report_at_80_from_the_last_row",
                     80,
                     {4, 3},
                     kAround + kReport + kAround,
                     {"r3", "r4", "r5", kReport, ""},
                     {4, 0}},
        // The closing prompt after the report: it stays on its row.
        TeletypeCase{"prompt_at_40",
                     40,
                     {1, 0},
                     kAround + kPrompt,
                     {"r1", "r2", kPrompt, "r4", "r5"},
                     {2, 31}},
        TeletypeCase{"prompt_at_40_on_the_last_row",
                     40,
                     {4, 0},
                     kAround + kPrompt + kAround,
                     {"r3", "r4", "r5", kPrompt, ""},
                     {4, 0}},
        TeletypeCase{"prompt_at_80_on_the_last_row",
                     80,
                     {4, 0},
                     kAround + kPrompt,
                     {"r2", "r3", "r4", "r5", kPrompt},
                     {4, 31}},
        // The NO87 line: its value and a line end. The wrap after column W
        // comes at once, so a value of exactly W leaves an empty row.
        TeletypeCase{"value_of_w_less_1",
                     40,
                     {0, 0},
                     letters(39) + kAround,
                     {letters(39), "r2", "r3", "r4", "r5"},
                     {1, 0}},
        TeletypeCase{"value_of_w",
                     40,
                     {0, 0},
                     letters(40) + kAround,
                     {letters(40), "r2", "r3", "r4", "r5"},
                     {2, 0}},
        TeletypeCase{"value_of_w_plus_1",
                     40,
                     {0, 0},
                     letters(41) + kAround,
                     {letters(40), "o2", "r3", "r4", "r5"},
                     {2, 0}},
        TeletypeCase{"value_of_90_at_80",
                     80,
                     {0, 0},
                     letters(90) + kAround,
                     {letters(80), part(letters(90), 80, 10), "r3", "r4", "r5"},
                     {2, 0}},
        TeletypeCase{"value_of_w_on_the_last_row",
                     40,
                     {4, 0},
                     letters(40) + kAround,
                     {"r3", "r4", letters(40), "", ""},
                     {4, 0}},
        TeletypeCase{"value_of_w_from_a_column",
                     40,
                     {2, 5},
                     letters(35) + kAround,
                     {"r1", "r2", "r3" + std::string(3, '.') + letters(35), "r4", "r5"},
                     {4, 0}},
        // Bytes as glyphs, the teletype's own controls apart.
        TeletypeCase{"escape_and_other_controls_are_glyphs",
                     40,
                     {0, 0},
                     std::string("\x1b[2J\x01\x0b\x0c\x1a\xff", 9),
                     {std::string("\x1b[2J\x01\x0b\x0c\x1a\xff", 9), "r2", "r3", "r4", "r5"},
                     {0, 9}},
        TeletypeCase{"backspace_goes_left_without_erasing",
                     40,
                     {0, 0},
                     "\bab\bc\b\b\bd",
                     {"dc", "r2", "r3", "r4", "r5"},
                     {0, 1}},
        TeletypeCase{"line_feed_keeps_the_column",
                     40,
                     {0, 0},
                     "ab\ncd",
                     {"ab", "r2cd", "r3", "r4", "r5"},
                     {1, 4}},
        TeletypeCase{"carriage_return_goes_to_column_1",
                     40,
                     {0, 0},
                     "abc\rX",
                     {"Xbc", "r2", "r3", "r4", "r5"},
                     {0, 1}},
        TeletypeCase{"tab_to_the_next_multiple_of_8",
                     40,
                     {0, 0},
                     "a\tb\t\tc",
                     {"a       b               c", "r2", "r3", "r4", "r5"},
                     {0, 25}},
        TeletypeCase{"tab_at_the_line_end_wraps",
                     40,
                     {0, 38},
                     "\tx",
                     {"r1", "x2", "r3", "r4", "r5"},
                     {1, 1}},
        TeletypeCase{"bell_rings_and_moves_nothing",
                     40,
                     {0, 0},
                     "a\ab\a",
                     {"ab", "r2", "r3", "r4", "r5"},
                     {0, 2},
                     {"r1", "r2", "r3", "r4", "r5"},
                     2}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
