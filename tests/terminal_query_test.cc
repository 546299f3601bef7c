// The cursor-position query on a pseudo-terminal: the start-up cursor it
// gives, the keys typed meanwhile, and the parse of its answer.
#include "platform/terminal/terminal_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_display.h"
#include "testing/fake_terminal.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::FakeTerminal;
using testing::frozen_time;
using testing::same_modes;
using testing::wait_until;

using testing::kPatience;

// --- Cursor query ----------------------------------------------------------

// Whether the host lets a program put bytes back into its terminal's input.
bool keys_can_be_handed_back() {
  FakeTerminal terminal(80, 25);
  const char key = 'k';
  return ioctl(terminal.slave(), TIOCSTI, &key) == 0;
}

struct QueryCase {
  const char* title;
  int columns;
  int rows;
  std::optional<std::string> answer;
  int row;  // the BIOS cursor, from 0
  int column;
  std::string handed_back = {};  // what came besides the answer, back in the input
  // An answer that holds a position is waited for as long as it takes; any
  // other runs into the program's own time limit.
  bool position_answered = false;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.title; }

class CursorQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(CursorQueryTest, GivesTheStartUpCursor) {
  const QueryCase& c = GetParam();
  FakeTerminal terminal(c.columns, c.rows, c.answer);
  const termios before = terminal.modes();
  HostOutput output(terminal.slave(), frozen_time);
  std::optional<TerminalDisplay> display;
  display.emplace(output, c.position_answered ? kPatience : kQueryTimeLimit);
  const CursorState cursor = display->cursor();
  EXPECT_EQ(cursor.row, c.row);
  EXPECT_EQ(cursor.column, c.column);
  EXPECT_EQ(display->cursor().row, c.row);  // asked once
  // The query alone: the answer is not echoed, and the modes are as before.
  EXPECT_EQ(terminal.output(), "\x1b[6n");
  EXPECT_TRUE(same_modes(terminal.modes(), before));
  // Keys typed while the answer was awaited are kept for CON while the
  // display lives, then are the shell's.
  EXPECT_EQ(terminal.typed_and_unread(), "");
  display.reset();
  if (keys_can_be_handed_back()) {
    EXPECT_EQ(terminal.typed_and_unread(), c.handed_back);
  }
  drop_keys_read_by_query();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorQueryTest,
    ::testing::Values(
        QueryCase{"answered", 80, 25, "\x1b[12;7R", 11, 6, {}, true},
        QueryCase{"answered_after_typed_keys", 80, 25, "ab\x1b[3;4Rcd", 2, 3, "abcd", true},
        QueryCase{"beyond_W_on_a_wide_terminal", 120, 40, "\x1b[40;100R", 39, 79, {}, true},
        QueryCase{"not_answered", 80, 25, std::nullopt, 24, 0},
        QueryCase{"not_answered_40_rows", 120, 40, std::nullopt, 39, 0},
        QueryCase{"answer_that_is_none", 80, 25, "\x1b[12R", 24, 0, "\x1b[12R"}),
    [](const auto& test) { return std::string(test.param.title); });

// Keys typed before the program asks, a line not yet ended among them:
// no question is asked, and they are left for the shell.
TEST(CursorQuery, IsNotMadeWhileTypedKeysWait) {
  FakeTerminal terminal(80, 25, "\x1b[12;7R");
  terminal.type("echo TYPEAH");
  // Echoed: the keys are in the terminal's input.
  std::string echo;
  ASSERT_TRUE(wait_until([&] { return (echo += terminal.output()) == "echo TYPEAH"; }));
  HostOutput output(terminal.slave(), frozen_time);
  TerminalDisplay display(output);
  const CursorState cursor = display.cursor();
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.column, 0);
  output.flush();
  EXPECT_EQ(terminal.output(), "");  // no question
  EXPECT_EQ(terminal.typed_and_unread(), "echo TYPEAH");
}

struct ReportCase {
  const char* title;
  std::string bytes;
  std::optional<TerminalPosition> position;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.title; }

class CursorReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorReportTest, Parses) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(parse_cursor_report(c.bytes), c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorReportTest,
    ::testing::Values(ReportCase{"nothing", "", std::nullopt},
                      ReportCase{"answer", "\x1b[12;7R", TerminalPosition{12, 7}},
                      ReportCase{"within_other_bytes", "x\x1b[1\x1b[2;3Ry", TerminalPosition{2, 3}},
                      ReportCase{"the_last_of_two", "\x1b[1;2R\x1b[3;4R", TerminalPosition{3, 4}},
                      ReportCase{"incomplete", "\x1b[12;7", std::nullopt},
                      ReportCase{"one_number", "\x1b[12R", std::nullopt},
                      ReportCase{"row_missing", "\x1b[;7R", std::nullopt},
                      ReportCase{"row_0", "\x1b[0;5R", std::nullopt},
                      ReportCase{"too_large", "\x1b[99999999999;5R", std::nullopt}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
