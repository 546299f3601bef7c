// The console's stream route: standard output redirected, every byte
// through DOS to handle 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/console.h"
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
  void start() {
    FakeRun::start();
    ASSERT_EQ(run.console.route, ConsoleRoute::kStream);
  }
  std::vector<DosCall> writes() const { return calls_since_start(DosCallKind::kWrite); }
};

struct StreamCase {
  const char* title;
  std::string text;
  std::string written;  // the line end included
};

class ConsoleStreamTest : public ConsoleStreamFixture,
                          public ::testing::TestWithParam<StreamCase> {};

TEST_P(ConsoleStreamTest, WritesEachByteByItself) {
  start();
  write_console_line(run, GetParam().text);
  EXPECT_EQ(dos.output, GetParam().written);
  const auto made = writes();
  EXPECT_EQ(made.size(), GetParam().written.size());
  for (const DosCall& call : made) {
    EXPECT_EQ(call.handle, 1);
    EXPECT_EQ(call.count, 1u);
  }
  EXPECT_EQ(display.stores, 0);
  EXPECT_EQ(display.scrolls, 0);
}

std::string with_line_end(const std::string& text) { return text + "\r\n"; }

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleStreamTest,
    ::testing::Values(
        StreamCase{"empty", "", "\r\n"},
        StreamCase{"plain", "Hello", with_line_end("Hello")},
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

}  // namespace
}  // namespace dirarad
