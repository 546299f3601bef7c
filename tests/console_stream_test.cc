// The console's stream route: standard output redirected, every byte
// through DOS to handle 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/run_frame.h"
#include "testing/fake_run.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::FakeRun;
using testing::Fault;

// Standard output is a file.
class ConsoleStreamFixture : public FakeRun {
 protected:
  // Hides FakeRun::start to make sure the run took the stream route, without which the write
  // counts below would mean nothing. A failed ASSERT_EQ leaves only this function; the calling
  // test goes on and is still marked as failed.
  void start() {
    FakeRun::start();
    ASSERT_EQ(run.console.route, ConsoleRoute::kStream);
  }
  // Leaves out the DOS calls made while the run was starting, so the counts belong to the lines a
  // test writes.
  std::vector<DosCall> writes() const { return calls_since_start(DosCallKind::kWrite); }
};

struct StreamCase {
  const char* title;
  // A row with a byte 0 must give the length, as in std::string("a\0b", 3); a bare literal would
  // end at the zero.
  std::string text;
  std::string written;  // the line end included
};

// FakeRun is no GoogleTest class itself, so the same fixture can be joined with TestWithParam here
// and with plain Test for the fault tests.
class ConsoleStreamTest : public ConsoleStreamFixture,
                          public ::testing::TestWithParam<StreamCase> {};

TEST_P(ConsoleStreamTest, WritesEachByteByItself) {
  start();
  write_console_line(run, GetParam().text);
  EXPECT_EQ(dos.output, GetParam().written);
  const auto made = writes();
  // One call for each byte that comes out, line end included: "Hello" takes seven calls with a
  // count of 1. A dropped byte 0 makes no call.
  EXPECT_EQ(made.size(), GetParam().written.size());
  for (const DosCall& call : made) {
    EXPECT_EQ(call.handle, 1);
    EXPECT_EQ(call.count, 1u);
  }
  EXPECT_EQ(display.stores, 0);
  EXPECT_EQ(display.scrolls, 0);
}

std::string with_line_end(const std::string& text) { return text + "\r\n"; }

// A CR and an LF inside the text each become a full CR LF on their own, so "a\r\nb" comes out with
// two line ends between its letters. Other control bytes, such as a tab or an escape, pass through
// as they are, and 100 letters stay on one line because this route keeps no screen width.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleStreamTest,
    ::testing::Values(
        StreamCase{"empty", "", "\r\n"}, StreamCase{"plain", "Hello", with_line_end("Hello")},
        StreamCase{"byte_0_is_nothing", std::string("a\0b", 3), with_line_end("ab")},
        StreamCase{"only_byte_0", std::string(1, '\0'), "\r\n"},
        StreamCase{"cr_in_the_middle", "a\rb", with_line_end("a\r\nb")},
        StreamCase{"lf_in_the_middle", "a\nb", with_line_end("a\r\nb")},
        StreamCase{"cr_lf", "a\r\nb", with_line_end("a\r\n\r\nb")},
        StreamCase{"control_bytes_unchanged", "\t\a\x0C\x1B[0m", with_line_end("\t\a\x0C\x1B[0m")},
        StreamCase{"high_bytes_unchanged", "\x80\xB0\xFF", with_line_end("\x80\xB0\xFF")},
        StreamCase{"no_wrap_at_80", std::string(100, 'w'), with_line_end(std::string(100, 'w'))}),
    [](const auto& test) { return std::string(test.param.title); });

class ConsoleStreamFaultTest : public ConsoleStreamFixture, public ::testing::Test {};

// Write 2 is refused and write 4 takes no byte, so b and d are lost. Neither is tried again: five
// letters, CR and LF make seven calls, and "ace\r\n" is what arrives.
TEST_F(ConsoleStreamFaultTest, AFailingWriteLosesItsByteAndTheLineGoesOn) {
  start();
  int writes_seen = 0;
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    if (call.kind != DosCallKind::kWrite) return std::nullopt;
    ++writes_seen;
    if (writes_seen == 2) return Fault::dos_error(dos_error::kAccessDenied);
    if (writes_seen == 4) return Fault::short_write(0);
    return std::nullopt;
  };
  write_console_line(run, "abcde");
  EXPECT_EQ(dos.output, "ace\r\n");
  EXPECT_EQ(writes().size(), 7u);
}

TEST_F(ConsoleStreamFaultTest, LinesFollowOneAnotherWithoutAnExtraLineEnd) {
  start();
  write_console_line(run, std::string(79, 'a'));
  write_console_line(run, "b");
  EXPECT_EQ(dos.output, std::string(79, 'a') + "\r\nb\r\n");
}

// A screen route whose display takes text only (a terminal that takes no
// control sequences): the text goes as on the stream route, nothing is
// drawn, and the closing prompt and its key wait stay.
TEST(ConsoleTextOnly, WritesAsTheStreamRouteAndKeepsTheClosingPrompt) {
  testing::FakeDos dos;
  dos.standard_input_info = 0x83;
  dos.standard_output_info = 0x83;
  testing::FakeDisplay display;
  display.takes_text_only = true;
  run_program(dos, display, [](dirarad::Run& run) {
    EXPECT_EQ(run.console.route, ConsoleRoute::kScreen);
    EXPECT_TRUE(run.console.text_only);
    // The length 11 takes in the literal's closing null, so the line holds two zero bytes, and
    // both are dropped. The CR in the middle becomes CR LF, as on the stream route.
    write_console_line(run, std::string("a\tb\0c\rd\x1b[H", 11));
    raise_run_time_error(run, 53);
  });
  const std::string text = "a\tbc\r\nd\x1b[H\r\n";
  ASSERT_GE(dos.output.size(), text.size());
  // Only the beginning is compared, since the run-time error raised after the line adds its own
  // output, the closing prompt among it.
  EXPECT_EQ(dos.output.substr(0, text.size()), text);
  EXPECT_NE(dos.output.find("\r\nHit any key to return to system\r\n"), std::string::npos);
  EXPECT_EQ(dos.key_waits, 1);
  EXPECT_EQ(display.stores, 0);
  EXPECT_EQ(display.scrolls, 0);
  // Compared with a fresh display, which shows that the run left the cursor shape as it found it.
  EXPECT_EQ(display.cursor_state.shape.start_line,
            testing::FakeDisplay().cursor_state.shape.start_line);
}

}  // namespace
}  // namespace dirarad
