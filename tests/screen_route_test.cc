// The screen route as golden grids: these bytes written at this cursor give
// these cells and this cursor. The display starts filled with '.' cells of
// attribute 0, so that untouched cells stand out from stored and cleared
// ones; a grid lists the rows from row 1 with trailing '.' cells left out,
// and stops at the last row that is not untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console.h"
#include "services/run.h"
#include "services/screen_route.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace dirarad {
namespace {

using testing::DosCallKind;
using testing::FakeDisplay;
using testing::FakeDos;

// Put in both standard handles' device information before start-up; with it on both sides,
// start_up() expects the console to choose the screen route.
constexpr std::uint16_t kConsoleDevice = 0x83;
constexpr CursorShape kStartShape{6, 7};
// The shape the tests expect once a console line has gone to the display. While nothing but bells
// or report line ends has come, the shape stays as it was at start-up.
constexpr CursorShape kHidden{0x27, 0x07};
constexpr int kNarrow = 40;
constexpr int kSmallRows = 6;  // the scrolling region is rows 1 to 5

// Screen positions count from 1.
struct At {
  int row = 1;
  int column = 1;
  bool operator==(const At&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of At.
// Without it a failed comparison would print the raw bytes of the struct instead of a position.
void PrintTo(const At& at, std::ostream* os) { *os << "(" << at.row << "," << at.column << ")"; }

// A cursor shape as its start and end line, to compare.
std::pair<int, int> lines(CursorShape shape) { return {shape.start_line, shape.end_line}; }

// A row the console has cleared or scrolled in holds spaces, which differ from '.' cells and are
// not trimmed by grid(), so an expected row must spell out its full width: blank_row("b") is "b"
// and 39 spaces. The text must not be longer than width, since the unsigned subtraction would wrap
// round to a huge count.
std::string blank_row(const std::string& text = {}, int width = kNarrow) {
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

// For '.' cells to the left of a text, which grid() keeps because it trims at the right end alone.
// A text that starts in column 11 has untouched(10) before it.
std::string untouched(int cells) { return std::string(static_cast<std::size_t>(cells), '.'); }

// A console over a fake display on the screen route.
struct Screen {
  // The display needs its fill and its cursor before start_up() runs, so the constructor prepares
  // the fakes and leaves the console itself not yet started.
  Screen(At start, int width = kNarrow, int rows = kSmallRows)
      : display(width, rows), run(dos, display) {
    dos.standard_output_info = kConsoleDevice;
    dos.standard_input_info = kConsoleDevice;
    display.fill('.');
    // The display counts rows and columns from 0 and At counts from 1: a start of {3, 11} is
    // stored as row 2, column 10. bios_cursor() adds the 1 back.
    display.cursor_state = {static_cast<std::uint8_t>(start.row - 1),
                            static_cast<std::uint8_t>(start.column - 1), kStartShape};
  }

  // Kept apart from the constructor so that a test can first change what start-up finds, such as
  // the last row's text, the cursor shape or the kind of adapter.
  void start_up() {
    console_start_up(run);
    EXPECT_EQ(run.console.route, ConsoleRoute::kScreen);
  }

  // Row R holds a text of its own, which the console must never touch.
  void mark_last_row() {
    const std::string text = "LAST";
    // Stored straight into the display, past the console, with attribute 0 so that the attribute
    // check in grid() accepts these cells.
    display.store(static_cast<std::uint8_t>(display.rows() - 1), 0,
                  {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, 0);
    // OnePassTest compares exact store counts, so the store made here for the setup must not be
    // counted with those of the console.
    display.stores = 0;
  }

  // Reads the display back in the form the tables use. An empty row between written rows stays as
  // "", so an index still gives the row; a display with no stored cell gives an empty vector.
  std::vector<std::string> grid() const {
    std::vector<std::string> rows;
    for (int row = 0; row < display.rows(); ++row) {
      for (int column = 0; column < display.columns(); ++column) {
        // Checked on each cell before trimming: attribute 0 belongs to cells from the setup,
        // kTextAttribute to cells from the console. Anything else means that a store or a scroll
        // used a wrong attribute, which the text alone would not show.
        const auto attribute = display.cell(row, column).attribute;
        EXPECT_TRUE(attribute == 0 || attribute == kTextAttribute)
            << "row " << row + 1 << " column " << column + 1;
      }
      // A stored '.' at the end of a row would be trimmed like an untouched cell, so the texts
      // written by the cases must not end in one.
      std::string text = display.row_text(row);
      while (!text.empty() && text.back() == '.') text.pop_back();
      rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  // The console keeps a cursor of its own, already counted from 1, beside the one the display
  // holds. Tests compare both, because the two can differ, for instance after report_line_end().
  At screen_cursor() const { return {run.console.row, run.console.column}; }
  At bios_cursor() const { return {display.cursor_state.row + 1, display.cursor_state.column + 1}; }

  // The order matters: members are built as they are declared here, and run is built from dos and
  // display, so both must come before it.
  FakeDos dos;
  FakeDisplay display;
  Run run;
};

// --- Texts, wrap and line ends ----------------------------------------------

struct LineCase {
  // Also becomes the test's name through the lambda at the end of the table. GoogleTest accepts
  // letters, digits and underscores there, and the names within one table must differ.
  const char* title;
  // A start past column 1 makes the console fit the first line to the rest of the row. From {3,
  // 11} there are 30 cells left: 30 characters stay on row 3, while 31 go to row 4 as a whole, so
  // the line end then leaves the cursor on row 5.
  At start;
  std::vector<std::string> lines;  // console lines written in turn
  // Tabs show up here as stored spaces up to the next multiple of 8 columns. After 7 characters a
  // tab stores one space; after 36 it stores four, which fills the 40 columns, and the next
  // character wraps.
  std::vector<std::string> grid;
  // The position after the last line's own line end. A line that exactly fills the row does not
  // move on by itself: k40 and its line end lead to row 2, not row 3, so the "y" that follows
  // stands directly below.
  At cursor;
  int width = kNarrow;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.title; }

class ConsoleLineTest : public ::testing::TestWithParam<LineCase> {};

// Besides the cells, this checks that the console's and the display's cursors agree, that the
// cursor is hidden after output, even for an empty line, and that no byte of the text went to DOS.
TEST_P(ConsoleLineTest, GivesTheGrid) {
  const LineCase& c = GetParam();
  // The narrow width goes with six rows, which brings the scrolling region's end within easy
  // reach; the cases of width 80 use 25 rows.
  Screen screen(c.start, c.width, c.width == kNarrow ? kSmallRows : 25);
  screen.start_up();
  for (const std::string& line : c.lines) write_console_line(screen.run, line);
  EXPECT_EQ(screen.grid(), c.grid);
  EXPECT_EQ(screen.screen_cursor(), c.cursor);
  EXPECT_EQ(screen.bios_cursor(), c.cursor);
  EXPECT_EQ(lines(screen.display.cursor_state.shape), lines(kHidden));
  EXPECT_EQ(screen.dos.output, "");
}

const std::string k40(40, 'x');
const std::string k80(80, 'x');

// In the scroll cases, a row that was untouched before it moved keeps its '.' cells, while a row
// scrolled in is made of spaces. From {5, 1}, "a" is written on row 5 and its line end moves it to
// row 4; "b" goes on the new row 5, and its line end moves "a" to row 3 and "b" to row 4. Hence
// "a" is listed bare, but "b" with blank_row().
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleLineTest,
    ::testing::Values(
        LineCase{"empty_text_is_a_line_end", {1, 1}, {""}, {}, {2, 1}},
        LineCase{"W_characters_fill_the_line", {1, 1}, {k40, "y"}, {k40, "y"}, {3, 1}},
        LineCase{"W_plus_1_characters_wrap", {1, 1}, {k40 + "y"}, {k40, "y"}, {3, 1}},
        LineCase{"W_80_characters_fill_the_line", {1, 1}, {k80, "y"}, {k80, "y"}, {3, 1}, 80},
        LineCase{"W_80_plus_1_characters_wrap", {1, 1}, {k80 + "y"}, {k80, "y"}, {3, 1}, 80},
        LineCase{"tab_at_column_1", {1, 1}, {"\tx"}, {"        x"}, {2, 1}},
        LineCase{"tab_moves_at_least_one", {1, 1}, {"1234567\tx"}, {"1234567 x"}, {2, 1}},
        LineCase{"tab_to_the_end_of_the_line_then_wrap",
                 {1, 1},
                 {std::string(36, 'a') + "\tz"},
                 {std::string(36, 'a') + "    ", "z"},
                 {3, 1}},
        LineCase{"tab_after_a_full_line", {1, 1}, {k40 + "\tz"}, {k40, "        z"}, {3, 1}},
        LineCase{"LF_inside_a_text", {1, 1}, {"ab\ncd"}, {"ab", "cd"}, {3, 1}},
        LineCase{"CR_inside_a_text", {1, 1}, {"ab\rcd"}, {"ab", "cd"}, {3, 1}},
        LineCase{
            "CR_LF_inside_a_text_is_two_line_ends", {1, 1}, {"ab\r\ncd"}, {"ab", "", "cd"}, {4, 1}},
        LineCase{
            "byte_0_is_a_cell", {1, 1}, {std::string("a\0b", 3)}, {std::string("a\0b", 3)}, {2, 1}},
        LineCase{"printable_control_pictures_and_high_bytes",
                 {1, 1},
                 {"\x01\x08\x1b\x7f\x80\xff"},
                 {"\x01\x08\x1b\x7f\x80\xff"},
                 {2, 1}},
        LineCase{"line_end_on_the_region_s_last_row_scrolls",
                 {5, 1},
                 {"a", "b"},
                 {"", "", "a", blank_row("b"), blank_row()},
                 {5, 1}},
        LineCase{"wrap_on_the_region_s_last_row_scrolls",
                 {5, 1},
                 {k40 + "y"},
                 {"", "", k40, blank_row("y"), blank_row()},
                 {5, 1}},
        // Row R is outside the region: the first line scrolls rows 1 to
        // R - 1 up and is written on row R - 1.
        LineCase{"start_on_the_last_row",
                 {6, 1},
                 {"a"},
                 {"", "", "", blank_row("a"), blank_row()},
                 {5, 1}},
        LineCase{"start_on_the_last_row_away_from_column_1",
                 {6, 11},
                 {"abc"},
                 {"", "", "", blank_row("          abc"), blank_row()},
                 {5, 1}},
        LineCase{"start_away_from_column_1_text_fits",
                 {3, 11},
                 {"abc"},
                 {"", "", untouched(10) + "abc"},
                 {4, 1}},
        LineCase{"start_away_from_column_1_text_fills_the_rest",
                 {3, 11},
                 {std::string(30, 'f')},
                 {"", "", untouched(10) + std::string(30, 'f')},
                 {4, 1}},
        LineCase{"start_away_from_column_1_text_does_not_fit",
                 {3, 11},
                 {std::string(31, 'n')},
                 {"", "", "", std::string(31, 'n')},
                 {5, 1}},
        LineCase{"start_away_from_column_1_empty_text", {3, 11}, {""}, {}, {4, 1}},
        LineCase{"only_the_first_line_is_fitted",
                 {3, 11},
                 {"abc", "def"},
                 {"", "", untouched(10) + "abc", "def"},
                 {5, 1}}),
    [](const auto& test) { return std::string(test.param.title); });

// --- Control bytes ---------------------------------------------------------

struct ControlCase {
  const char* title;
  At start;
  // Some literals are split after a hex escape, because an escape takes in every hex digit that
  // follows: "\x1c" joined to "b" would be read as one larger number. An X after the escape needs
  // no split.
  std::string text;  // one console line
  std::vector<std::string> grid;
  At cursor;  // after the line end
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.title; }

class ControlByteTest : public ::testing::TestWithParam<ControlCase> {};

// Row 6 carries a text throughout, so a clear or a scroll that reaches past the region shows up as
// a damaged last row.
TEST_P(ControlByteTest, GivesTheGrid) {
  const ControlCase& c = GetParam();
  Screen screen(c.start);
  screen.mark_last_row();
  screen.start_up();
  write_console_line(screen.run, c.text);
  std::vector<std::string> grid = c.grid;
  // A case lists just the rows it changes within rows 1 to 5. The rest are filled up with empty
  // rows, so that "LAST" lands at index 5, which is row 6.
  grid.resize(kSmallRows - 1);
  grid.push_back("LAST");
  EXPECT_EQ(screen.grid(), grid);
  EXPECT_EQ(screen.screen_cursor(), c.cursor);
  EXPECT_EQ(screen.bios_cursor(), c.cursor);
}

const std::string k39(39, 'x');

// The cursor bytes move without storing and never scroll. On row 5, 39 characters leave the cursor
// in column 40; a move right has no row to go to, so "b" lands in column 40, and the line end then
// scrolls the row to row 4. After a full line, a move left leads back to column 40, where "y"
// replaces the last "x", while a move right leads to column 1 of the next row.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlByteTest,
    ::testing::Values(
        ControlCase{"FF_clears_the_region_only",
                    {3, 5},
                    "ab\fcd",
                    {blank_row("cd"), blank_row(), blank_row(), blank_row(), blank_row()},
                    {2, 1}},
        ControlCase{"VT_goes_home_and_clears_nothing", {3, 1}, "abc\vX", {"X", "", "abc"}, {2, 1}},
        ControlCase{"right_within_the_line",
                    {1, 1},
                    "a\x1c"
                    "b",
                    {"a.b"},
                    {2, 1}},
        ControlCase{"right_from_column_W",
                    {1, 1},
                    k39 + "\x1c"
                          "b",
                    {k39, "b"},
                    {3, 1}},
        ControlCase{"right_from_a_full_line",
                    {1, 1},
                    k40 + "\x1c"
                          "b",
                    {k40, "b"},
                    {3, 1}},
        ControlCase{"right_on_the_region_s_last_row_stays",
                    {5, 1},
                    k39 + "\x1c"
                          "b",
                    {"", "", "", k39 + "b", blank_row()},
                    {5, 1}},
        ControlCase{"left_within_the_line", {1, 1}, "ab\x1dX", {"aX"}, {2, 1}},
        ControlCase{"left_from_column_1_to_column_W_above",
                    {2, 1},
                    "\x1d"
                    "b",
                    {untouched(39) + "b"},
                    {2, 1}},
        ControlCase{"left_from_column_1_on_row_1_stays",
                    {1, 1},
                    "\x1d"
                    "b",
                    {"b"},
                    {2, 1}},
        ControlCase{"left_from_a_full_line",
                    {1, 1},
                    k40 + "\x1d"
                          "y",
                    {k39 + "y"},
                    {2, 1}},
        ControlCase{"up",
                    {3, 1},
                    "a\x1e"
                    "b",
                    {"", ".b", "a"},
                    {3, 1}},
        ControlCase{"up_on_row_1_stays",
                    {1, 1},
                    "a\x1e"
                    "b",
                    {"ab"},
                    {2, 1}},
        ControlCase{"down",
                    {1, 1},
                    "a\x1f"
                    "b",
                    {"a", ".b"},
                    {3, 1}},
        // No scroll from the cursor byte: a and b stay on one row; the
        // line end then scrolls the region.
        ControlCase{"down_on_the_region_s_last_row_stays",
                    {5, 1},
                    "a\x1f"
                    "b",
                    {"", "", "", "ab", blank_row()},
                    {5, 1}}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(ScreenRoute, BellGoesToDosAndLeavesTheCursor) {
  Screen screen({2, 3});
  screen.start_up();
  write_console_line(screen.run, "a\ab");
  EXPECT_EQ(screen.grid(), (std::vector<std::string>{"", "..ab"}));
  // The bell takes no cell, so "b" follows "a" directly. It reaches DOS by a call other than
  // kWrite, as the count of 0 below shows.
  EXPECT_EQ(screen.dos.output, "\a");
  EXPECT_EQ(screen.dos.count(DosCallKind::kWrite), 0u);
}

TEST(ScreenRoute, BellsAloneDoNotTakeTheDisplayOver) {
  Screen screen({6, 3});
  screen.start_up();
  // screen_write() is used because write_console_line() would add a line end, and that alone takes
  // the display over. The start on row 6 leaves a scroll pending, which the bells must not set
  // off.
  screen_write(screen.run, "\a\a");
  EXPECT_EQ(screen.dos.output, "\a\a");
  EXPECT_FALSE(screen.run.console.taken_over);
  EXPECT_EQ(screen.display.scrolls, 0);  // the pending scroll waits for output
  EXPECT_EQ(lines(screen.display.cursor_state.shape), lines(kStartShape));
}

// --- One pass against byte by byte -----------------------------------------

struct OnePassCase {
  const char* title;
  At start;
  std::string text;
};

void PrintTo(const OnePassCase& c, std::ostream* os) { *os << c.title; }

class OnePassTest : public ::testing::TestWithParam<OnePassCase> {};

// A bell at the end sends the same text byte by byte without changing what
// the display shows.
TEST_P(OnePassTest, GivesTheSameDisplayAsByteByByte) {
  const OnePassCase& c = GetParam();
  Screen one_pass(c.start);
  Screen byte_by_byte(c.start);
  // Goes over pointers because an initializer list copies its elements: the two screens themselves
  // must be set up, not copies of them.
  for (Screen* screen : {&one_pass, &byte_by_byte}) {
    screen->mark_last_row();
    screen->start_up();
  }
  screen_write(one_pass.run, c.text);
  screen_write(byte_by_byte.run, c.text + "\a");
  EXPECT_EQ(one_pass.display.stores, 1);
  // Byte by byte means one store for each character, 40 for k40, against a single store for the
  // whole text. The bell adds none.
  EXPECT_EQ(byte_by_byte.display.stores, static_cast<int>(c.text.size()));
  EXPECT_EQ(one_pass.grid(), byte_by_byte.grid());
  EXPECT_EQ(one_pass.screen_cursor(), byte_by_byte.screen_cursor());
  EXPECT_EQ(one_pass.bios_cursor(), byte_by_byte.bios_cursor());
  EXPECT_EQ(lines(one_pass.display.cursor_state.shape),
            lines(byte_by_byte.display.cursor_state.shape));
  EXPECT_EQ(one_pass.display.scrolls, byte_by_byte.display.scrolls);
}

// Each text fits in what is left of its row and holds no control byte, so one store can carry it.
// Two of them end exactly at the last column: k40 from column 1, and 30 characters from column 11.
INSTANTIATE_TEST_SUITE_P(
    Table, OnePassTest,
    ::testing::Values(OnePassCase{"short_text", {1, 1}, "Hello"},
                      OnePassCase{"W_characters_leave_a_full_line", {2, 1}, k40},
                      OnePassCase{"high_bytes", {3, 1}, "Caf\x82 \xc9\xcd\xbb \xff"},
                      OnePassCase{"to_the_end_from_the_middle", {4, 11}, std::string(30, 'm')},
                      OnePassCase{"on_the_last_row", {6, 1}, "last"}),
    [](const auto& test) { return std::string(test.param.title); });

// --- Report line end -------------------------------------------------------

struct ReportLineEndCase {
  const char* title;
  At start;
  int line_ends;
  At cursor;
};

void PrintTo(const ReportLineEndCase& c, std::ostream* os) { *os << c.title; }

class ReportLineEndTest : public ::testing::TestWithParam<ReportLineEndCase> {};

// Report line ends move the console's own cursor and nothing else, so the display's store and
// scroll counts stay at 0 and the grid stays empty.
TEST_P(ReportLineEndTest, MovesOnWithoutStoringOrScrolling) {
  const ReportLineEndCase& c = GetParam();
  Screen screen(c.start);
  screen.start_up();
  for (int i = 0; i < c.line_ends; ++i) report_line_end(screen.run);
  EXPECT_EQ(screen.screen_cursor(), c.cursor);
  EXPECT_EQ(screen.display.stores, 0);
  EXPECT_EQ(screen.display.scrolls, 0);
  EXPECT_EQ(screen.grid(), std::vector<std::string>{});
}

// On row 5 a further line end changes nothing but the column: from {4, 9} the first of three
// reaches {5, 1} and the other two stay there. From row 6, outside the region, one line end leads
// up to row 5.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportLineEndTest,
    ::testing::Values(ReportLineEndCase{"down_a_row_to_column_1", {2, 7}, 1, {3, 1}},
                      ReportLineEndCase{"to_the_region_s_last_row", {3, 1}, 2, {5, 1}},
                      ReportLineEndCase{"stays_on_the_region_s_last_row", {4, 9}, 3, {5, 1}},
                      ReportLineEndCase{"from_the_last_row", {6, 9}, 1, {5, 1}}),
    [](const auto& test) { return std::string(test.param.title); });

// --- Screen restore ---------------------------------------------------------

struct RestoreCase {
  const char* title;
  CursorShape start_shape;
  bool monochrome;
  CursorShape restored;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.title; }

class ScreenRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(ScreenRestoreTest, PutsTheCursorAtTheScreenCursorWithItsShape) {
  const RestoreCase& c = GetParam();
  Screen screen({2, 5});
  // Set before start_up(), so that the console meets this shape and adapter as the state to go
  // back to.
  screen.display.cursor_state.shape = c.start_shape;
  screen.display.monochrome_adapter = c.monochrome;
  screen.start_up();
  write_console_line(screen.run, "abc");
  EXPECT_EQ(lines(screen.display.cursor_state.shape), lines(kHidden));
  // The report's two line ends, which DOS writes itself.
  report_line_end(screen.run);
  report_line_end(screen.run);
  screen_restore(screen.run);
  // From {2, 5} the text "abc" fits on row 2, its line end leads to {3, 1}, and the two report
  // line ends lead to row 5. The display's cursor has to be brought there by the restore.
  EXPECT_EQ(screen.bios_cursor(), (At{5, 1}));
  EXPECT_EQ(lines(screen.display.cursor_state.shape), lines(c.restored));
}

// A start-up shape is put back as it was if its start line is not past its end line. Otherwise, as
// with {8, 7} or {0x20, 0}, the standard shape takes its place: {7, 7}, or {12, 12} on a
// monochrome adapter.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenRestoreTest,
    ::testing::Values(
        RestoreCase{"start_up_shape", {6, 7}, false, {6, 7}},
        RestoreCase{"block_shape", {0, 7}, false, {0, 7}},
        RestoreCase{"start_after_end_gives_the_standard_shape", {8, 7}, false, {7, 7}},
        RestoreCase{"hidden_at_start_up_gives_the_standard_shape", {0x20, 0}, false, {7, 7}},
        RestoreCase{"monochrome_standard_shape", {13, 12}, true, {12, 12}},
        RestoreCase{"monochrome_start_up_shape", {11, 12}, true, {11, 12}}),
    [](const auto& test) { return std::string(test.param.title); });

// The report line end moves the console's cursor away from {6, 4}, but without output the display
// was not taken over, so the restore must move neither the display's cursor nor its shape, and the
// pending scroll never happens.
TEST(ScreenRestore, LeavesAnUntouchedDisplayAlone) {
  Screen screen({6, 4});
  screen.start_up();
  report_line_end(screen.run);
  screen_restore(screen.run);
  EXPECT_EQ(screen.bios_cursor(), (At{6, 4}));
  EXPECT_EQ(lines(screen.display.cursor_state.shape), lines(kStartShape));
  EXPECT_EQ(screen.display.scrolls, 0);
}

}  // namespace
}  // namespace dirarad
