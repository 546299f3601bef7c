// A long conversion ended by a signal that keeps its usual effect
// (SIGTERM, SIGHUP, Ctrl-\'s SIGQUIT), at several moments, each an event:
// so much of the echo has reached the console (or, at a terminal that
// stalls, the program sleeps on it). The tag file then holds
// the records in order, at least one for every tagline whose echo reached
// the console except the last, and the terminal is given back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testing/fifo_run.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

namespace dirarad {
namespace {

using testing::TempDir;

constexpr int kTaglines = 200000;
constexpr std::size_t kRecordLength = 65;

std::string tagline(int i) { return "tagline " + std::to_string(i); }

struct LongList {
  std::string text;
  std::string tag_file;
};

const LongList& long_list() {
  static const LongList list = [] {
    LongList made;
    for (int i = 1; i <= kTaglines; ++i) {
      made.text += tagline(i) + "\r\n";
      made.tag_file += testing::tag_record(tagline(i));
    }
    return made;
  }();
  return list;
}

// The last tagline whose echo reached the console whole: its number, 0
// when none did.
int last_echoed(const std::string& console) {
  int last = 0;
  for (std::size_t at = console.find("tagline "); at != std::string::npos;
       at = console.find("tagline ", at + 1)) {
    std::size_t end = at + 8;
    while (end < console.size() && console[end] >= '0' && console[end] <= '9') ++end;
    // Digits that the end of what came may have cut short do not count.
    if (end == at + 8 || end == console.size()) continue;
    last = std::max(last, std::stoi(console.substr(at + 8, end - at - 8)));
  }
  return last;
}

// The tag file holds the records in order, the last perhaps cut short,
// and one at least for each tagline echoed but the last; a run ended in
// its start-up has not made it.
void expect_records_of_the_echoes(const TempDir& dir, int echoed) {
  if (!dir.exists("VARO.TAG")) {
    EXPECT_EQ(echoed, 0) << "echoes without a tag file";
    return;
  }
  const std::string tag_file = dir.read("VARO.TAG");
  EXPECT_EQ(tag_file, long_list().tag_file.substr(0, tag_file.size())) << "records out of order";
  if (echoed > 0) {
    EXPECT_GE(tag_file.size(), static_cast<std::size_t>(echoed - 1) * kRecordLength)
        << "echoed " << echoed << " taglines";
  }
}

struct Moment {
  const char* title;
  int signal;
  std::size_t after_bytes;  // of the echo that reached the console
  // At a terminal instead: while the cursor query awaits its answer, the
  // terminal set to read without line editing.
  bool in_the_cursor_query = false;
  // At a terminal that then takes no more output (its reader stopped, or
  // Ctrl-S), once the program sleeps on it: the signal still ends the run,
  // but what the handler gives back may not reach such a terminal.
  bool stalled = false;
  const char* term = "xterm";
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.title; }

class KilledOnTheStreamRoute : public ::testing::TestWithParam<Moment> {};

// Standard output a pipe: the echo reaches it in large writes, the records
// of an echo before it.
TEST_P(KilledOnTheStreamRoute, KeepsARecordForEveryEchoButTheLast) {
  const Moment& moment = GetParam();
  TempDir dir;
  dir.write("tags.txt", long_list().text);
  testing::RunOptions options = testing::run_in(dir);
  options.signal_on_output = moment.signal;
  options.signal_after_bytes = moment.after_bytes;
  const testing::RunResult run = testing::run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(run.signal, moment.signal);
  // A pipe holds less than the rest of the echo: the run cannot have ended.
  ASSERT_LT(run.output.size(), long_list().text.size());
  EXPECT_EQ(run.output, long_list().text.substr(0, run.output.size()));
  expect_records_of_the_echoes(dir, last_echoed(run.output));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledOnTheStreamRoute,
    ::testing::Values(Moment{"sigterm_at_the_first_echo", SIGTERM, 1},
                      Moment{"sigterm_after_the_first_large_write", SIGTERM, 300000},
                      Moment{"sigterm_after_two_megabytes", SIGTERM, 2000000},
                      Moment{"sighup", SIGHUP, 300000}, Moment{"sigquit", SIGQUIT, 300000}),
    [](const auto& test) { return std::string(test.param.title); });

class KilledAtATerminal : public ::testing::TestWithParam<Moment> {};

// The terminal shows what was drawn and is given back: its modes, the
// cursor shown, the margins reset, the terminal's own colours.
TEST_P(KilledAtATerminal, IsGivenBackAndKeepsARecordForEveryTaglineShownButTheLast) {
  const Moment& moment = GetParam();
  TempDir dir;
  dir.write("tags.txt", long_list().text);
  testing::TerminalRunOptions options;
  options.directory = dir.path();
  options.signal = moment.signal;
  options.signal_after_bytes = moment.after_bytes;
  options.signal_without_line_editing = moment.in_the_cursor_query;
  options.stall_before_signal = moment.stalled;
  options.term = moment.term;
  const testing::TerminalRunResult run = testing::run_on_terminal({"tags.txt"}, options);
  EXPECT_EQ(run.signal, moment.signal);
  EXPECT_TRUE(run.modes_given_back);
  if (!moment.stalled) {
    testing::TerminalScreen screen(80, 25);
    screen.feed(run.bytes);
    EXPECT_TRUE(screen.unknown().empty());
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.margins(), std::make_pair(1, 25));
    EXPECT_TRUE(screen.default_colours());
  }
  expect_records_of_the_echoes(dir, last_echoed(run.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledAtATerminal,
    ::testing::Values(Moment{"sigterm_at_the_cursor_query", SIGTERM, 0, true},
                      Moment{"sigterm_early", SIGTERM, 20000},
                      Moment{"sigterm_after_a_megabyte", SIGTERM, 1000000},
                      Moment{"sighup", SIGHUP, 20000}, Moment{"sigquit", SIGQUIT, 20000},
                      Moment{"sigusr1", SIGUSR1, 20000}, Moment{"sigio", SIGIO, 20000},
                      Moment{"sigpwr", SIGPWR, 20000},
                      Moment{"sigrtmin_plus_2", SIGRTMIN + 2, 20000},
                      Moment{"sigterm_stalled", SIGTERM, 20000, false, true},
                      Moment{"sighup_stalled", SIGHUP, 20000, false, true},
                      Moment{"sigquit_stalled", SIGQUIT, 20000, false, true},
                      Moment{"sigterm_stalled_text_only", SIGTERM, 20000, false, true, "dumb"}),
    [](const auto& test) { return std::string(test.param.title); });

// Each signal from outside that ends a run, as the run inherits it: with its
// default action and free, or blocked (the run unblocks every one at its
// start-up): the run, reading a FIFO that the test writes, ends by it.
TEST(KilledReadingAFifo, EachEndingSignalEndsTheRunInheritedBlockedOrNot) {
  for (const bool blocked : {false, true}) {
    for (const int signal : testing::dos_mode_ending_signals()) {
      SCOPED_TRACE(std::to_string(signal) + (blocked ? ", inherited blocked" : ""));
      TempDir dir;
      testing::FifoRunSetup setup;
      setup.linux_mode = false;
      if (blocked) setup.blocked = {signal};
      testing::FifoRun run(dir, setup);
      ASSERT_TRUE(run.send("first\r\n"));
      ASSERT_EQ(kill(run.pid(), signal), 0);
      // A signal held back would let the run end as a success here.
      run.close_input();
      const int status = run.wait_for_end();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
  }
}

}  // namespace
}  // namespace dirarad
