// A late answer to the start-up's cursor query taken out of what the
// terminal hands over: the filter's table, CON's reads and the key wait.
#include "platform/terminal/late_cursor_report.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/linux_dos/console_input.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_query.h"
#include "testing/fake_terminal.h"

namespace dirarad {
namespace {

using testing::FakeTerminal;
using testing::frozen_time;

// Each piece goes to the filter in a call of its own, so a case can cut a report at any byte.
struct FilterCase {
  const char* title;
  std::vector<std::string> pieces;  // the bytes as they arrive
  std::string passed;               // what passes once they have, the held bytes aside
  bool removed;
  std::string released = "";  // what was still held
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.title; }

class LateReportFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LateReportFilterTest, TakesOutTheFirstReport) {
  const FilterCase& c = GetParam();
  LateReportFilter filter;
  std::string passed;
  for (const std::string& piece : c.pieces) {
    // What passes is added to one string over the whole case: for in_pieces, the ESC after "ab" is
    // held until "Rc" completes the report, which leaves "abc".
    filter.feed({reinterpret_cast<const unsigned char*>(piece.data()), piece.size()}, passed);
  }
  EXPECT_EQ(passed, c.passed);
  EXPECT_EQ(filter.report_removed(), c.removed);
  std::string released;
  // Held bytes go to a string of their own: for "a\x1b" the filter must pass "a" alone and give up
  // the ESC only here.
  filter.release(released);
  EXPECT_EQ(released, c.released);
  // The call names no filter, so what it ends is not this filter's own state and must not run on
  // into the next case.
  note_cursor_report_over();
}

// A second ESC lets the first one through and may itself start the report. Thirty digits are too
// many for one: they pass and nothing stays held.
INSTANTIATE_TEST_SUITE_P(
    Table, LateReportFilterTest,
    ::testing::Values(FilterCase{"before_a_line", {"\x1b[5;1Rabc"}, "abc", true},
                      FilterCase{"after_typed_keys", {"abc\x1b[12;40Rdef"}, "abcdef", true},
                      FilterCase{"in_pieces", {"ab\x1b", "[5", ";", "1", "Rc"}, "abc", true},
                      FilterCase{"only_the_first", {"\x1b[5;1R\x1b[6;1R"}, "\x1b[6;1R", true},
                      FilterCase{
                          "a_typed_escape_then_the_report", {"\x1b\x1b[2;3Rx"}, "\x1bx", true},
                      FilterCase{"an_arrow_key_is_no_report", {"\x1b[Ax"}, "\x1b[Ax", false},
                      FilterCase{"a_missing_column_is_no_report", {"\x1b[5Rx"}, "\x1b[5Rx", false},
                      FilterCase{"an_escape_held_till_the_next_key", {"a\x1b"}, "a", false, "\x1b"},
                      FilterCase{"a_part_held", {"\x1b[12;"}, "", false, "\x1b[12;"},
                      FilterCase{"too_long_for_a_report",
                                 {"\x1b[" + std::string(30, '1')},
                                 "\x1b[" + std::string(30, '1'),
                                 false}),
    [](const auto& test) { return std::string(test.param.title); });

// The terminal answers nothing within the time limit; the answer comes
// later, typed in with the keys.
class LateAnswer : public ::testing::Test {
 protected:
  // The query must time out, here after 20 ms, to leave the descriptor marked as awaiting an
  // answer; the tests start from there.
  LateAnswer() : terminal_(80, 25, std::nullopt), output_(terminal_.slave(), frozen_time) {
    EXPECT_EQ(query_cursor_position(output_, std::chrono::milliseconds(20)), std::nullopt);
    EXPECT_TRUE(cursor_report_awaited(terminal_.slave()));
  }
  ~LateAnswer() override { note_cursor_report_over(); }

  std::string read_line(ConsoleInput& input) {
    std::array<unsigned char, 64> into{};
    const std::array<unsigned char, 1> stop{'\n'};
    const ConsoleInput::Reads run = input.read_until(into, stop);
    return {into.begin(), into.begin() + static_cast<long>(run.count)};
  }

  // Declared before output_, which is built from its slave descriptor, and so destroyed after it.
  FakeTerminal terminal_;
  HostOutput output_;
};

TEST_F(LateAnswer, IsNoInputBeforeConsFirstLineEnd) {
  ConsoleInput input(terminal_.slave(), [] {});
  terminal_.type("\x1b[5;1Rabc\n");
  EXPECT_EQ(read_line(input), "abc\r\n");
  EXPECT_FALSE(cursor_report_awaited(terminal_.slave()));
}

// The first line end closes the wait, so the same report bytes then come through as typed.
TEST_F(LateAnswer, AfterConsFirstLineEndIsInput) {
  ConsoleInput input(terminal_.slave(), [] {});
  terminal_.type("one\n");
  EXPECT_EQ(read_line(input), "one\r\n");
  terminal_.type("\x1b[5;1Rtwo\n");
  EXPECT_EQ(read_line(input), "\x1b[5;1Rtwo\r\n");
}

TEST_F(LateAnswer, IsNoKeyInTheKeyWait) {
  // Taken in the thread that will wait: inside the lambda, gettid would give the keyboard thread's
  // id.
  const pid_t waiting = gettid();
  std::thread keyboard([&] {
    terminal_.press_key("\x1b[5;1R", waiting);
    terminal_.press_key("k", waiting);
  });
  // Were the report taken for a key, the wait could end before "k" and leave it unread, and
  // bytes_waiting would not be 0. The join comes first so that both presses are done when the
  // bytes are counted.
  wait_for_key(terminal_.slave());
  keyboard.join();
  EXPECT_EQ(terminal_.bytes_waiting(), 0);
  EXPECT_FALSE(cursor_report_awaited(terminal_.slave()));
}

}  // namespace
}  // namespace dirarad
