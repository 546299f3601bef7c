// The terminal display on a pseudo-terminal: its geometry, the text-only
// route, and the bytes the renderer sends for what changes the screen.
#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "dos/bytes_of.h"
#include "platform/host/signals.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_query.h"
#include "testing/fake_terminal.h"
#include "testing/terminal_screen.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::FakeTerminal;
using testing::frozen_time;
using testing::kPatience;
using testing::LocaleForTest;
using testing::VariableForTest;

// --- No terminal -------------------------------------------------------------

TEST(TerminalDisplay, OnOutputThatIsNoTerminalWritesNothing) {
  // A pipe can't report a size or answer a question, so the display must fall back to 80 columns
  // and 25 rows. Rows count from 0, which makes 24 the last one.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    HostOutput output(pipe_fds[1], frozen_time);
    TerminalDisplay display(output);
    EXPECT_EQ(display.video_mode().columns, 80);
    EXPECT_EQ(display.last_row(), std::optional<std::uint8_t>(24));
    // With no terminal to ask, the cursor is taken to stand at the start of the last row.
    const CursorState cursor = display.cursor();
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 0);
    // These calls would draw or move something on a real terminal. The block closes right after
    // them, so whatever the display's destruction might send is covered by the check as well.
    display.set_cursor_shape({0x27, 7});
    display.store(3, 4, bytes_of("abc"), 7);
    display.scroll_up(0, 0, 23, 79, 1, 7);
    display.set_cursor(2, 2);
  }
  ::close(pipe_fds[1]);
  // The write end is closed by now, so reading an empty pipe returns 0 at once. With it still
  // open, the read would wait for a byte that doesn't come.
  char byte = 0;
  EXPECT_EQ(::read(pipe_fds[0], &byte, 1), 0);
  ::close(pipe_fds[0]);
}

// --- Geometry ------------------------------------------------------------------

struct GeometryCase {
  const char* title;
  int columns;
  int rows;
  int width;
  int last_row;
  bool text_only = false;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.title; }

class TerminalGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(TerminalGeometryTest, IsTheTerminals) {
  const GeometryCase& c = GetParam();
  // The objects are built in the order in which they depend on each other, so they are destroyed
  // the other way round: the display goes while its output and the terminal still exist.
  FakeTerminal terminal(c.columns, c.rows);
  HostOutput output(terminal.slave(), frozen_time);
  TerminalDisplay display(output);
  EXPECT_EQ(display.video_mode().columns, c.width);
  EXPECT_EQ(display.last_row(), std::optional<std::uint8_t>(c.last_row));
  EXPECT_EQ(display.text_only(), c.text_only);
  EXPECT_EQ(terminal.output(), "");  // reading the geometry writes nothing
}

// From 80 columns on the width is 80, below that 40; under 40 columns the display is text only but
// still reports 40. A size of 0 by 0 counts as 80 by 25. The last row has to fit a byte, so 300
// rows give 255 rather than 299. A single row gives 1, not 0, and takes text only.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalGeometryTest,
    ::testing::Values(GeometryCase{"80_by_25", 80, 25, 80, 24},
                      GeometryCase{"120_by_40", 120, 40, 80, 39},
                      GeometryCase{"79_columns", 79, 30, 40, 29},
                      GeometryCase{"40_columns", 40, 10, 40, 9},
                      GeometryCase{"narrower_than_40_takes_text_only", 39, 5, 40, 4, true},
                      GeometryCase{"size_unknown", 0, 0, 80, 24},
                      GeometryCase{"one_row_takes_text_only", 100, 1, 80, 1, true},
                      GeometryCase{"more_rows_than_a_BIOS_counts", 80, 300, 80, 255}),
    [](const auto& test) { return std::string(test.param.title); });

// A terminal that takes no control sequences, or too narrow for the
// display: no question, nothing drawn, nothing given back.
struct TextOnlyCase {
  const char* title;
  const char* term;  // nullptr: unset
  int columns;
};

void PrintTo(const TextOnlyCase& c, std::ostream* os) { *os << c.title; }

class TextOnlyTerminalTest : public ::testing::TestWithParam<TextOnlyCase> {};

TEST_P(TextOnlyTerminalTest, GetsNoEscapeSequence) {
  const TextOnlyCase& c = GetParam();
  FakeTerminal terminal(c.columns, 25);
  // Set before the display is built, so that the display meets this value of TERM from its first
  // step.
  const VariableForTest term("TERM", c.term);
  HostOutput output(terminal.slave(), frozen_time);
  {
    TerminalDisplay display(output);
    // The cursor is then reported as for output that is no terminal, at the start of the last row,
    // with no question sent.
    EXPECT_TRUE(display.text_only());
    const CursorState cursor = display.cursor();
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 0);
    // The cells, the scroll and the cursor moves must leave no trace, while text written through
    // the output passes unchanged: "text" is sent with no move to row 2 and no colours.
    display.set_cursor_shape({0x27, 7});
    display.store(3, 4, bytes_of("abc"), 7);
    display.scroll_up(0, 0, 23, 39, 1, 7);
    display.set_cursor(2, 2);
    output.write(bytes_of("text"));
  }
  // Flushed after the display is gone, so that a sequence sent to give the terminal back would
  // show up in the comparison.
  output.flush();
  EXPECT_EQ(terminal.output(), "text");
}

// The first three have ample width and fail by TERM alone; the last has a capable TERM and fails
// by width alone. Either reason is enough.
INSTANTIATE_TEST_SUITE_P(Table, TextOnlyTerminalTest,
                         ::testing::Values(TextOnlyCase{"dumb", "dumb", 80},
                                           TextOnlyCase{"empty", "", 80},
                                           TextOnlyCase{"unset", nullptr, 80},
                                           TextOnlyCase{"narrower_than_40", "xterm", 39}),
                         [](const auto& test) { return std::string(test.param.title); });

// --- Renderer ------------------------------------------------------------------

// The rows of a screen down to its last row that is not blank.
std::vector<std::string> up_to_last_text(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::string> rows_of(std::initializer_list<std::pair<int, std::string>> texts) {
  std::vector<std::string> rows;
  for (const auto& [row, text] : texts) {
    // Rows count from 1 and the ones not named stay empty: {3, "   Hi"} gives two empty rows and
    // then the text. The size check lets a lower row follow a higher one without cutting anything
    // off.
    if (rows.size() < static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row));
    rows[static_cast<std::size_t>(row - 1)] = text;
  }
  return rows;
}

// Holds two expectations for one run: the exact bytes, and the screen they lead to. The bytes
// guard against needless output, the screen against bytes that match the table but draw the wrong
// thing.
struct RenderCase {
  const char* title;
  std::function<void(TerminalDisplay&, HostOutput&)> calls;
  std::string bytes;              // what reaches the terminal, as its driver sends it on
  std::vector<std::string> rows;  // what the terminal then shows, from row 1
  std::pair<int, int> cursor;     // and where its cursor stands, from 1
  const char* locale = "C.UTF-8";
  int columns = 80;
  int rows_on_screen = 25;
  bool default_colours = true;  // text then takes the terminal's own colours
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.title; }

class TerminalRenderTest : public ::testing::TestWithParam<RenderCase> {};

// The terminal answers that its cursor is on row 1, column 1, however long
// it takes; the display is asked first, so that only the calls' bytes are
// compared. The terminal's driver turns each LF into CR LF, as it does by
// default.
TEST_P(TerminalRenderTest, SendsWhatChangesTheScreen) {
  const RenderCase& c = GetParam();
  // The character set of the locale decides whether glyphs go out as UTF-8 or as question marks,
  // so it is set before the display exists.
  const LocaleForTest locale(c.locale);
  FakeTerminal terminal(c.columns, c.rows_on_screen);
  HostOutput output(terminal.slave(), frozen_time);
  // A model of a terminal that is fed the same bytes. It is separate from the pseudo-terminal,
  // which carries bytes and answers but has no picture to compare.
  testing::TerminalScreen screen(c.columns, c.rows_on_screen);
  {
    TerminalDisplay display(output, kPatience);
    display.cursor();
    // Throws away what has arrived so far, the question about the cursor included. A call of
    // output() hands over what came since the previous one, on which the later comparisons depend
    // too.
    terminal.output();
    c.calls(display, output);
    // The output holds bytes back until it is flushed; without this the comparison could run
    // before they reach the terminal.
    output.flush();
    const std::string bytes = terminal.output();
    EXPECT_EQ(bytes, c.bytes);
    screen.feed(bytes);
    EXPECT_EQ(up_to_last_text(screen.rows()), c.rows);
    EXPECT_EQ(screen.cursor(), c.cursor);
    EXPECT_EQ(screen.default_colours(), c.default_colours);
    // A control sequence that the model doesn't know would make its rows and cursor worthless as
    // evidence, so it fails the case.
    EXPECT_TRUE(screen.unknown().empty());
  }
  // Given back once drawn on.
  const bool drawn = c.bytes.find('\x1b') != std::string::npos;
  // The display has been destroyed at the end of the block above, so these are the bytes that its
  // destruction sent.
  const std::string given_back = terminal.output();
  EXPECT_EQ(given_back, drawn ? kGiveBackDisplay : "");
  // Colours must be back to the terminal's own even after a case that left others set, as
  // other_attribute does.
  screen.feed(given_back);
  EXPECT_TRUE(screen.default_colours());
}

// Sent for attribute 7, so ordinary text takes the colours the user has chosen for the terminal
// instead of a fixed grey on black.
const std::string kDefaultColours = "\x1b[0m";
// What starts the next row where the terminal's driver adds a CR to each
// LF, as a pseudo-terminal's does.
const std::string kNextRow =
    "\x1b"
    "E";

// A console line at the region's last row: text, its cursor, the scroll,
// the cursor at column 1.
void bottom_line(TerminalDisplay& d, std::string_view text) {
  // Row 23 is the last of a region of rows 0 to 23, which leaves row 24 of a 25-row screen outside
  // the scroll.
  d.store(23, 0, bytes_of(text), 7);
  d.set_cursor(23, static_cast<std::uint8_t>(text.size()));
  // Scrolls by one line over the full 80 columns and fills the new row in attribute 7. The cursor
  // stays put in a scroll, so the next call has to return it to column 0.
  d.scroll_up(0, 0, 23, 79, 1, 7);
  d.set_cursor(23, 0);
}

// Calls count rows and columns from 0, control sequences and the expected rows and cursor from 1:
// set_cursor(4, 9) becomes "\x1b[5;10H". The terminal starts at row 1, column 1, so drawing there
// needs no move first.
INSTANTIATE_TEST_SUITE_P(Table, TerminalRenderTest,
                         ::testing::
                             Values(
                                 RenderCase{
                                     "cursor_move",
                                     [](TerminalDisplay& d, HostOutput&) { d.set_cursor(4, 9); },
                                     "\x1b[5;10H",
                                     {},
                                     {5, 10}},
                                 RenderCase{"text_and_its_cursor",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Storing cells doesn't move the BIOS cursor. After
                                              // "Hi" the terminal's cursor already stands at
                                              // column 6, which is column 5 from 0, so the
                                              // set_cursor that follows costs no bytes.
                                              d.store(2, 3, bytes_of("Hi"), 7);
                                              d.set_cursor(2, 5);
                                            },
                                            kDefaultColours + "\x1b[3;4HHi",
                                            rows_of({{3, "   Hi"}}),
                                            {3, 6}},
                                 RenderCase{"lines_down_the_screen",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // The move to the end of "one" sends nothing, and
                                              // the one to the next row's start is a single
                                              // next-row sequence instead of an addressed move.
                                              d.store(0, 0, bytes_of("one"), 7);
                                              d.set_cursor(0, 3);
                                              d.set_cursor(1, 0);
                                              d.store(1, 0, bytes_of("two"), 7);
                                              d.set_cursor(1, 3);
                                              d.set_cursor(2, 0);
                                            },
                                            kDefaultColours + "one" + kNextRow + "two" + kNextRow,
                                            rows_of({{1, "one"}, {2, "two"}}),
                                            {3, 1}},
                                 RenderCase{"lines_at_the_foot_of_the_region_keep_its_margins",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Setting margins sends a terminal's cursor home, so
                                              // "\x1b[24H" follows them before the row that
                                              // scrolls. The second line finds the margins in
                                              // place and needs neither sequence. Its text is
                                              // written at row 24 and scrolled to 23, which pushes
                                              // "one" up to 22.
                                              d.set_cursor(23, 0);
                                              bottom_line(d, "one");
                                              bottom_line(d, "two");
                                            },
                                            "\x1b[24H" + kDefaultColours + "one\x1b[1;24r\x1b[24H" +
                                                kNextRow + "two" + kNextRow,
                                            rows_of({{22, "one"}, {23, "two"}}),
                                            {24, 1}},
                                 RenderCase{
                                     "glyphs_in_utf8",
                                     [](TerminalDisplay& d, HostOutput&) {
                                       // The length is given because the first byte is 0. Eleven
                                       // bytes become eleven glyphs of the PC's character set,
                                       // byte 0 as a blank and 0xFF as a no-break space, so the
                                       // cursor ends at column 12 although far more bytes were
                                       // sent.
                                       d.store(
                                           0, 0,
                                           bytes_of(std::string(
                                               "\x00\x01\x1a\x7f\x80\xb3\xc9\xdb\xe1\xfe\xff", 11)),
                                           7);
                                     },
                                     kDefaultColours +
                                         " \xE2\x98\xBA\xE2\x86\x92\xE2\x8C\x82\xC3\x87"
                                         "\xE2\x94\x82\xE2\x95\x94\xE2\x96\x88\xC3\x9F\xE2\x96\xA0"
                                         "\xC2\xA0",
                                     rows_of({{1, " ☺→⌂Ç│╔█ß■\u00a0"}}),
                                     {1, 12}},
                                 RenderCase{"glyphs_in_another_character_set",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Byte 0 is a blank here too, and the printable
                                              // ASCII characters pass. The five others become
                                              // question marks, among them 0x1b, which would
                                              // otherwise start a control sequence.
                                              d.store(0, 0,
                                                      bytes_of(std::string(
                                                          "A\x00\x01\x1b\x7f\x80\xc9~", 8)),
                                                      7);
                                            },
                                            kDefaultColours + "A ?????~",
                                            rows_of({{1, "A ?????~"}}),
                                            {1, 9},
                                            "C"},
                                 RenderCase{"colours_set_once",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              d.store(0, 0, bytes_of("a"), 7);
                                              // Same attribute and the very next column: neither
                                              // colours nor a move are sent again.
                                              d.store(0, 1, bytes_of("b"), 7);
                                            },
                                            kDefaultColours + "ab",
                                            rows_of({{1, "ab"}}),
                                            {1, 3}},
                                 RenderCase{"other_attribute",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // The low half of 0x1E is 14, which is colour 6 plus
                                              // the bright bit 8, and the high half is 1. That
                                              // gives 33 for the text, 1 for bright and 44 for a
                                              // blue background; the leading 0 clears what was set
                                              // before.
                                              d.store(0, 0, bytes_of("a"), 0x1E);
                                            },
                                            "\x1b[0;33;44;1ma",
                                            rows_of({{1, "a"}}),
                                            {1, 2},
                                            "C.UTF-8",
                                            80,
                                            25,
                                            false},
                                 RenderCase{"full_line_then_the_next",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // "yz" fills columns 78 and 79. The BIOS cursor then
                                              // stays on the last column, and the terminal holds
                                              // its own there as well, so the step to row 1 is
                                              // again one next-row sequence.
                                              d.store(0, 78, bytes_of("yz"), 7);
                                              d.set_cursor(0, 79);
                                              d.set_cursor(1, 0);
                                              d.store(1, 0, bytes_of("w"), 7);
                                            },
                                            kDefaultColours + "\x1b[1;79Hyz" + kNextRow + "w",
                                            rows_of({{1, std::string(78, ' ') + "yz"}, {2, "w"}}),
                                            {2, 2}},
                                 RenderCase{"dos_text_at_a_full_lines_cursor_overwrites_its_last_"
                                            "column_and_wraps",
                                            [](TerminalDisplay& d, HostOutput& o) {
                                              // A terminal that has just filled its last column
                                              // puts the next glyph on the following row. The BIOS
                                              // cursor stands on that column, so an explicit move
                                              // to column 80 goes out first and '!' replaces 'z'.
                                              // The PC wraps at once, hence the next-row sequence
                                              // with no further text.
                                              d.store(0, 78, bytes_of("yz"), 7);
                                              d.set_cursor(0, 79);
                                              o.write(bytes_of("!"));
                                            },
                                            kDefaultColours + "\x1b[1;79Hyz\x1b[1;80H!" + kNextRow,
                                            rows_of({{1, std::string(78, ' ') + "y!"}}),
                                            {2, 1}},
                                 RenderCase{"dos_text_gets_the_whole_screen_and_the_bios_cursor",
                                            [](TerminalDisplay& d, HostOutput& o) {
                                              // The margins end at row 24 after the console line.
                                              // Going from "AB" to row 25 leaves them, so that row
                                              // is addressed directly, as a next-row sequence
                                              // would scroll inside the margins. The line end
                                              // after "CD" must scroll the whole screen: the
                                              // margins are reset, which sends the cursor home,
                                              // and row 25 is addressed again before the scroll.
                                              d.set_cursor(23, 0);
                                              bottom_line(d, "one");
                                              o.write(bytes_of("AB\r\nCD\r\n"));
                                            },
                                            "\x1b[24H" + kDefaultColours + "one\x1b[1;24r\x1b[24H" +
                                                kNextRow + "AB\x1b[25HCD\x1b[r\x1b[25H" + kNextRow,
                                            rows_of({{22, "one"}, {23, "AB"}, {24, "CD"}}),
                                            {25, 1}},
                                 RenderCase{"dos_text_before_anything_is_drawn",
                                            [](TerminalDisplay&, HostOutput& o) {
                                              // The cursor is known from the answer, so no move is
                                              // needed, but colours are set before the first glyph
                                              // of DOS's text as they are for stored cells.
                                              o.write(bytes_of("AB"));
                                            },
                                            kDefaultColours + "AB",
                                            rows_of({{1, "AB"}}),
                                            {1, 3}},
                                 RenderCase{"a_bell_leaves_the_margins",
                                            [](TerminalDisplay& d, HostOutput& o) {
                                              // The bell goes out as it is and draws nothing. The
                                              // second console line therefore still finds its
                                              // margins and cursor and sends its text and one
                                              // next-row sequence.
                                              d.set_cursor(23, 0);
                                              bottom_line(d, "one");
                                              o.write(bytes_of("\a"));
                                              bottom_line(d, "two");
                                            },
                                            "\x1b[24H" + kDefaultColours + "one\x1b[1;24r\x1b[24H" +
                                                kNextRow + "\atwo" + kNextRow,
                                            rows_of({{22, "one"}, {23, "two"}}),
                                            {24, 1}},
                                 RenderCase{
                                     "drawn_bytes_given_up_and_dos_text_at_the_cursor_of_the_mark",
                                     [](TerminalDisplay& d, HostOutput& o) {
                                       d.set_cursor(2, 0);
                                       d.store(2, 0, bytes_of("kept"), 7);
                                       d.set_cursor(2, 4);
                                       d.set_cursor(3, 0);
                                       // The mark is taken with the BIOS cursor at row 3, column
                                       // 0, and nothing is flushed before the drop, so the bytes
                                       // of "dropped" are still there to be given up.
                                       const HostOutput::Mark mark = o.mark();
                                       d.store(3, 0, bytes_of("dropped"), 7);
                                       d.set_cursor(3, 7);
                                       d.set_cursor(4, 0);
                                       o.drop_from(mark);
                                       // Dropping the bytes also takes the BIOS cursor back, from
                                       // row 4 to the row it had at the mark. If it stayed, the
                                       // next text would land one row too low.
                                       EXPECT_EQ(d.cursor().row, 3);
                                       EXPECT_EQ(d.cursor().column, 0);
                                       // After a drop the colours and the position are sent anew,
                                       // even though the terminal already has both; the bytes from
                                       // before the mark are untouched.
                                       o.write(bytes_of("R"));
                                     },
                                     "\x1b[3H" + kDefaultColours +
                                         "kept" + kNextRow + kDefaultColours + "\x1b[4HR",
                                     rows_of({{3, "kept"}, {4, "R"}}),
                                     {4, 2}},
                                 RenderCase{"clear_the_window",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Zero lines means clear: rows 0 to 2 are erased one
                                              // after another from the top. The BIOS cursor was
                                              // not set, so the terminal's cursor stays where the
                                              // erasing ended, on row 3.
                                              d.store(1, 0, bytes_of("xx"), 7);
                                              d.scroll_up(0, 0, 2, 79, 0, 7);
                                            },
                                            kDefaultColours + kNextRow + "xx\x1b[H\x1b[K" +
                                                kNextRow + "\x1b[K" + kNextRow + "\x1b[K",
                                            {},
                                            {3, 1}},
                                 RenderCase{"scroll_by_two_within_rows",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Puts a, b, c and d on rows 2 to 5. The margins
                                              // become rows 3 to 6 counted from 1, and two
                                              // next-row sequences at the foot push a and b out,
                                              // which leaves c and d on rows 3 and 4.
                                              for (std::uint8_t row = 2; row <= 5; ++row) {
                                                d.store(row, 0,
                                                        bytes_of(std::string(
                                                            1, static_cast<char>('a' + row - 2))),
                                                        7);
                                              }
                                              d.scroll_up(2, 0, 5, 79, 2, 7);
                                            },
                                            kDefaultColours + "\x1b[3Ha" + kNextRow + "b" +
                                                kNextRow + "c" + kNextRow + "d\x1b[3;6r\x1b[6H" +
                                                kNextRow + kNextRow,
                                            rows_of({{3, "c"}, {4, "d"}}),
                                            {6, 1}},
                                 RenderCase{"a_region_of_one_row_is_cleared",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Terminals want margins of at least two rows, so a
                                              // region of one can't be scrolled by them. Moving
                                              // its one row up by one line leaves it blank anyway,
                                              // hence a CR and an erase to the end of the line.
                                              d.store(0, 0, bytes_of("a"), 7);
                                              d.scroll_up(0, 0, 0, 79, 1, 7);
                                            },
                                            kDefaultColours + "a\r\x1b[K",
                                            {},
                                            {1, 1},
                                            "C.UTF-8",
                                            80,
                                            2},
                                 RenderCase{"hide_and_show_the_cursor_as_it_changes",
                                            [](TerminalDisplay& d, HostOutput&) {
                                              // Bit 0x20 in the first value hides the cursor. The
                                              // second shape is hidden like the first and the
                                              // fourth visible like the third, so four calls send
                                              // two sequences.
                                              d.set_cursor_shape({0x27, 0x07});
                                              d.set_cursor_shape({0x20, 0x00});
                                              d.set_cursor_shape({6, 7});
                                              d.set_cursor_shape({0x0E, 0x0F});
                                            },
                                            "\x1b[?25l\x1b[?25h",
                                            {},
                                            {1, 1}}),
                         [](const auto& test) { return std::string(test.param.title); });

// DOS's own text on terminals of other widths: the terminal asked first,
// then the text drawn from the cursor it answers, held to W with the PC's
// wrap at once after column W. The scene is set before: every row full of
// 'x' across the terminal.
struct DosTextCase {
  const char* title;
  int columns;
  std::string answer;  // where the terminal's cursor stands
  std::string text;    // what DOS writes
  std::vector<std::string> rows;
  std::pair<int, int> cursor;
};

void PrintTo(const DosTextCase& c, std::ostream* os) { *os << c.title; }

class DosTextTest : public ::testing::TestWithParam<DosTextCase> {};

constexpr int kDosTextRows = 6;

TEST_P(DosTextTest, IsDrawnAsThePcDrawsIt) {
  const DosTextCase& c = GetParam();
  const LocaleForTest locale("C.UTF-8");
  FakeTerminal terminal(c.columns, kDosTextRows, c.answer);
  HostOutput output(terminal.slave(), frozen_time);
  testing::TerminalScreen screen(c.columns, kDosTextRows);
  // With 'x' in every cell beforehand, the comparison shows exactly which cells the text replaced
  // and which a scroll cleared.
  for (int row = 1; row <= kDosTextRows; ++row) {
    screen.feed("\x1b[" + std::to_string(row) + "H" +
                std::string(static_cast<std::size_t>(c.columns), 'x'));
  }
  // The terminal's answer and a cursor move differ in their last letter: "\x1b[2;1R" becomes
  // "\x1b[2;1H". The model thus starts where the display is told that the cursor stands.
  std::string at = c.answer;
  at.back() = 'H';
  screen.feed(at);
  {
    TerminalDisplay display(output, kPatience);
    output.write(bytes_of(c.text));
    output.flush();
    const std::string bytes = terminal.output();
    screen.feed(bytes);
    // The rows are compared whole, since empty rows at the foot are part of what a scroll leaves
    // behind.
    EXPECT_EQ(screen.rows(), c.rows);
    EXPECT_EQ(screen.cursor(), c.cursor);
    EXPECT_TRUE(screen.unknown().empty());
  }
}

std::string xs(std::size_t count) { return std::string(count, 'x'); }
std::string ys(std::size_t count) { return std::string(count, 'y'); }
const std::string kMissingListReport =
    "File not found in line 0 of module DIRARAD  at address 1000:D2F7";

// At 60 columns W is 40. The 64 characters take 40 and 24 cells, so 20 and 36 of the 'x' remain
// beside them. From the last row the line end, the wrap and the closing line end scroll three
// times; whole rows move, so the report's rows have no 'x' beside them. The value of 80 wraps and
// then ends its line, two scrolls, which leaves two rows empty. The escape case draws nine glyphs,
// so 71 'x' remain and the cursor is at column 10.
INSTANTIATE_TEST_SUITE_P(
    Table, DosTextTest,
    ::testing::Values(DosTextCase{"report_at_60_columns_takes_two_rows_of_40",
                                  60,
                                  "\x1b[2;1R",
                                  "\r\n" + kMissingListReport + "\r\n",
                                  {xs(60), xs(60), kMissingListReport.substr(0, 40) + xs(20),
                                   kMissingListReport.substr(40) + xs(36), xs(60), xs(60)},
                                  {5, 1}},
                      DosTextCase{"report_at_60_columns_from_the_last_row_scrolls_the_whole_screen",
                                  60,
                                  "\x1b[6;9R",
                                  "\r\n" + kMissingListReport + "\r\n",
                                  {xs(60), xs(60), xs(60), kMissingListReport.substr(0, 40),
                                   kMissingListReport.substr(40), ""},
                                  {6, 1}},
                      DosTextCase{
                          "value_of_90_at_100_columns_takes_two_rows",
                          100,
                          "\x1b[1;1R",
                          ys(90) + "\r\n",
                          {ys(80) + xs(20), ys(10) + xs(90), xs(100), xs(100), xs(100), xs(100)},
                          {3, 1}},
                      DosTextCase{"value_of_w_at_w_columns_leaves_an_empty_row",
                                  80,
                                  "\x1b[6;1R",
                                  ys(80) + "\r\n",
                                  {xs(80), xs(80), xs(80), ys(80), "", ""},
                                  {6, 1}},
                      DosTextCase{"escape_bytes_are_glyphs",
                                  80,
                                  "\x1b[1;1R",
                                  "\x1b[2J\x1b]2;t",
                                  {"\xE2\x86\x90[2J\xE2\x86\x90]2;t" + xs(71), xs(80), xs(80),
                                   xs(80), xs(80), xs(80)},
                                  {1, 10}}),
    [](const auto& test) { return std::string(test.param.title); });

// The display's own cells, which it draws again after a stop: what the
// screen's calls and DOS's text leave in them, and the BIOS cursor. The
// terminal has 60 columns, so the display is 40 wide, and 4 rows.
struct CellsCase {
  const char* title;
  std::function<void(TerminalDisplay&, HostOutput&)> calls;
  std::vector<std::string> rows;  // the characters, trailing blanks left out
  // Cells whose attribute is not 7: row, column, attribute.
  std::vector<std::tuple<int, int, int>> coloured;
  // Differs from the cursor in the tables above, which is the terminal's and counts from 1.
  std::pair<int, int> cursor;  // the BIOS cursor, from 0
};

void PrintTo(const CellsCase& c, std::ostream* os) { *os << c.title; }

class DisplayCellsTest : public ::testing::TestWithParam<CellsCase> {};

TEST_P(DisplayCellsTest, KeepWhatWasDrawn) {
  const CellsCase& c = GetParam();
  const LocaleForTest locale("C.UTF-8");
  FakeTerminal terminal(60, 4, "\x1b[1;1R");
  HostOutput output(terminal.slave(), frozen_time);
  TerminalDisplay display(output, kPatience);
  // No flush follows: the cells and the BIOS cursor are the display's own state and don't depend
  // on what has reached the terminal.
  c.calls(display, output);
  const DisplayCells& cells = display.cells();
  // The expected rows and attributes are written for 40 columns, so another width ends the test
  // here instead of giving a long list of differences.
  ASSERT_EQ(cells.width(), 40);
  std::vector<std::string> rows;
  std::vector<std::tuple<int, int, int>> coloured;
  for (int row = 0; row < cells.rows(); ++row) {
    std::string text;
    for (int column = 0; column < cells.width(); ++column) {
      // A cell keeps the character as DOS's byte, not as the UTF-8 sent for it, so one char per
      // column is enough.
      text += static_cast<char>(cells.at(row, column).character);
      // Cells are visited row by row and from left to right, and the expected tuples have to be
      // listed in that order to compare equal.
      if (cells.at(row, column).attribute != 7) {
        coloured.emplace_back(row, column, cells.at(row, column).attribute);
      }
    }
    // In a blank row nothing is found, and the result npos plus 1 wraps to 0, which gives an empty
    // string.
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(coloured, c.coloured);
  const CursorState cursor = display.cursor();
  // The row and column are widened to int so that both pairs have the same type and a failure
  // prints numbers, not characters.
  EXPECT_EQ(std::make_pair(int{cursor.row}, int{cursor.column}), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayCellsTest,
    ::testing::Values(CellsCase{"never_drawn_cells_are_blanks_in_attribute_7",
                                [](TerminalDisplay& d, HostOutput&) { d.cursor(); },
                                {"", "", "", ""},
                                {},
                                {0, 0}},
                      CellsCase{"text_past_the_last_column_is_not_kept",
                                [](TerminalDisplay& d, HostOutput&) {
                                  // Six characters from column 36 would reach column 41. The four
                                  // that fit are kept with their attribute, and "ef" is lost: a
                                  // store doesn't wrap, unlike DOS's text.
                                  d.store(1, 36, bytes_of("abcdef"), 0x1E);
                                  d.set_cursor(1, 39);
                                },
                                {"", std::string(36, ' ') + "abcd", "", ""},
                                {{1, 36, 0x1E}, {1, 37, 0x1E}, {1, 38, 0x1E}, {1, 39, 0x1E}},
                                {1, 39}},
                      CellsCase{"a_scroll_moves_rows_up_and_brings_blanks_in_its_attribute",
                                [](TerminalDisplay& d, HostOutput&) {
                                  for (std::uint8_t row = 0; row < 4; ++row) {
                                    d.store(row, 0,
                                            bytes_of(std::string(1, static_cast<char>('a' + row))),
                                            7);
                                  }
                                  // Only rows 1 and 2 take part: c moves from row 2 to 1, where it
                                  // replaces b, and row 2 becomes blank in 0x17. The a above and
                                  // the d below stay.
                                  d.scroll_up(1, 0, 2, 39, 1, 0x17);
                                },
                                {"a", "c", "", "d"},
                                [] {
                                  // All 40 cells of the new row carry the scroll's attribute
                                  // although they hold blanks, so they are generated here, left to
                                  // right.
                                  std::vector<std::tuple<int, int, int>> blue;
                                  for (int column = 0; column < 40; ++column)
                                    blue.emplace_back(2, column, 0x17);
                                  return blue;
                                }(),
                                {0, 0}},
                      CellsCase{"a_scroll_of_no_lines_clears_the_window",
                                [](TerminalDisplay& d, HostOutput&) {
                                  d.store(0, 0, bytes_of("top"), 7);
                                  d.store(1, 0, bytes_of("xx"), 7);
                                  d.store(2, 0, bytes_of("yy"), 7);
                                  // The window is rows 1 and 2, so "top" on row 0 must survive.
                                  d.scroll_up(1, 0, 2, 39, 0, 7);
                                },
                                {"top", "", "", ""},
                                {},
                                {0, 0}},
                      CellsCase{"dos_text_wraps_at_once_after_the_last_column",
                                [](TerminalDisplay&, HostOutput& o) {
                                  // The 40 r fill row 0 and the wrap comes at once, so "ab" starts
                                  // row 1. The tab goes from column 2 to 8, c is drawn there, and
                                  // the cursor ends at column 9.
                                  o.write(bytes_of(std::string(40, 'r') + "ab\tc"));
                                },
                                {std::string(40, 'r'), "ab      c", "", ""},
                                {},
                                {1, 9}},
                      CellsCase{"dos_text_at_the_last_row_scrolls_the_whole_screen",
                                [](TerminalDisplay& d, HostOutput& o) {
                                  d.store(0, 0, bytes_of("gone"), 7);
                                  d.set_cursor(3, 0);
                                  // Both line ends come on the last row and scroll. The first
                                  // takes "gone" off the top, the second moves "one" to row 1 and
                                  // "two" to row 2, and the cursor remains on row 3.
                                  o.write(bytes_of("one\r\ntwo\r\n"));
                                },
                                {"", "one", "two", ""},
                                {},
                                {3, 0}}),
    [](const auto& test) { return std::string(test.param.title); });

// Building and destroying a display must be silent: it neither asks for the cursor nor sends the
// sequence that gives the terminal back, as there is nothing to undo.
TEST(TerminalDisplay, ThatDrewNothingGivesNothingBack) {
  FakeTerminal terminal(80, 25);
  HostOutput output(terminal.slave(), frozen_time);
  { TerminalDisplay display(output); }
  EXPECT_EQ(terminal.output(), "");
}

// The terminal's driver turns CR into LF: the cursor then moves by
// control sequences alone.
TEST(TerminalDisplay, MovesByControlSequencesWhereTheDriverChangesCarriageReturns) {
  FakeTerminal terminal(80, 25);
  // Starts from the modes the pseudo-terminal already has and adds one flag, so its other output
  // rules, such as CR LF for LF, stay as they were.
  termios modes = terminal.modes();
  modes.c_oflag |= OCRNL;
  // Done before the output and the display are built, so the changed modes are in force from the
  // start. An ASSERT, because without the flag the bytes below would prove nothing.
  ASSERT_EQ(tcsetattr(terminal.slave(), TCSANOW, &modes), 0);
  HostOutput output(terminal.slave(), frozen_time);
  {
    TerminalDisplay display(output);
    // The first call sets a position itself, so no question about the cursor precedes it and the
    // compared bytes begin with this move.
    display.set_cursor(22, 0);
    display.store(22, 0, bytes_of("one"), 7);
    // A return to column 1 of the same row, for which a CR would do on an ordinary terminal, as in
    // the case of the one-row region. Here it would come out as an LF and move down a row, so
    // "\x1b[23H" is expected.
    display.set_cursor(22, 0);
    display.set_cursor(23, 0);
    bottom_line(display, "two");
    output.flush();
    const std::string bytes = terminal.output();
    // The literals break before each 'E' because it is a hex digit and would otherwise be read as
    // part of the escape "\x1b".
    EXPECT_EQ(bytes, "\x1b[23H" + kDefaultColours +
                         "one\x1b[23H\x1b"
                         "E"
                         "two\x1b[1;24r\x1b[24H\x1b"
                         "E");
    // Shows that the bytes also draw the right picture: the scroll at the foot moves "one" from
    // row 23 to 22 and "two" from 24 to 23.
    testing::TerminalScreen screen(80, 25);
    screen.feed(bytes);
    EXPECT_EQ(up_to_last_text(screen.rows()), rows_of({{22, "one"}, {23, "two"}}));
  }
}

}  // namespace
}  // namespace dirarad
