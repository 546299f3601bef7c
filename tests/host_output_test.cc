// Standard output gathered: what reaches the host and when, on a
// pseudo-terminal and on a pipe, with a clock that the test moves.
#include "platform/terminal/host_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "dos/bytes_of.h"
#include "testing/fake_terminal.h"
#include "testing/pseudo_terminal.h"

namespace dirarad {
namespace {

using namespace std::chrono_literals;

HostOutput::Clock::time_point test_time;
HostOutput::Clock::time_point now_for_test() { return test_time; }

// Bytes read from fd without waiting.
std::string waiting_at(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// A pseudo-terminal whose far side the test reads; what the program writes
// reaches it as written (no output processing).
class RawTerminal {
 public:
  RawTerminal() {
    termios modes{};
    tcgetattr(slave(), &modes);
    cfmakeraw(&modes);
    tcsetattr(slave(), TCSANOW, &modes);
    fcntl(terminal_.master.get(), F_SETFL, O_NONBLOCK);
  }

  int slave() const { return terminal_.slave.get(); }
  // What has reached the terminal: the slave's output drained first.
  std::string received() const {
    tcdrain(slave());
    return waiting_at(terminal_.master.get());
  }

 private:
  testing::PseudoTerminal terminal_ = testing::open_pseudo_terminal();
};

TEST(HostOutput, ATerminalIsShownWhatWaitedLongEnoughWhenTheDisplayHasSettled) {
  RawTerminal terminal;
  HostOutput output(terminal.slave(), now_for_test);
  output.draw(bytes_of("one "), true);
  test_time += HostOutput::kShowWithin - 1ms;
  output.draw(bytes_of("two "), true);
  EXPECT_EQ(terminal.received(), "");
  test_time += 1ms;
  // The cursor is not yet where the display has it: the bytes wait.
  output.draw(bytes_of("three "), false);
  EXPECT_EQ(terminal.received(), "");
  output.draw({}, true);
  EXPECT_EQ(terminal.received(), "one two three ");
  // The time counts from the first byte held.
  output.draw(bytes_of("four"), true);
  test_time += HostOutput::kShowWithin - 1ms;
  output.show_if_due();
  EXPECT_EQ(terminal.received(), "");
  test_time += 1ms;
  output.show_if_due();
  EXPECT_EQ(terminal.received(), "four");
}

// A long draw reaches the terminal as it goes, once the display has
// settled, with no flush and no time passing: the terminal shows it while
// the program draws on, not in bursts.
TEST(HostOutput, ATerminalIsHandedALongDrawAsItGoes) {
  testing::FakeTerminal terminal(80, 25);
  HostOutput output(terminal.slave(), testing::frozen_time);
  const std::string piece(1024, 'x');
  std::string drawn;
  for (int i = 0; i < 100; ++i) {
    output.draw(bytes_of(piece), false);
    drawn += piece;
  }
  EXPECT_EQ(terminal.output(), "") << "the display has not settled";
  output.draw(bytes_of(piece), true);
  drawn += piece;
  std::string shown = terminal.output();
  EXPECT_FALSE(shown.empty());
  output.flush();
  shown += terminal.output();
  EXPECT_EQ(shown.size(), drawn.size());
  EXPECT_TRUE(shown == drawn);
}

TEST(HostOutput, APipeGathersUntilItIsFlushed) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  {
    HostOutput output(pipe_fds[1], now_for_test);
    EXPECT_TRUE(output.gathering());
    output.write(bytes_of("text"));
    test_time += 1h;
    output.show_if_due();
    EXPECT_EQ(waiting_at(pipe_fds[0]), "");
    output.flush();
    EXPECT_EQ(waiting_at(pipe_fds[0]), "text");
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// With no drawer, one-byte writes fill the window without a call, a few
// KiB at a time: then one comes through write, and shows what waited long
// enough.
TEST(HostOutput, ATerminalsWindowGivesWayForTheClockCheck) {
  RawTerminal terminal;
  HostOutput output(terminal.slave(), now_for_test);
  output.write(bytes_of("held"));
  test_time += HostOutput::kShowWithin;
  std::size_t filled = 0;
  while (output.fill_window(bytes_of("x"))) ++filled;
  EXPECT_GT(filled, 0u);
  EXPECT_LT(filled, 64u * 1024);
  EXPECT_EQ(terminal.received(), "");
  output.write(bytes_of("!"));
  EXPECT_EQ(terminal.received(), "held" + std::string(filled, 'x') + "!");
}

// DOS's own bytes go to the drawer, which draws them; what was drawn after
// a mark is given up and the drawer told the note of the mark; the hook
// before a flush comes first.
TEST(HostOutput, TellsTheDrawerOfDosTextAndOfBytesGivenUp) {
  RawTerminal terminal;
  HostOutput output(terminal.slave(), now_for_test);
  std::vector<std::string> told;
  output.set_drawer(
      {[&](std::span<const unsigned char> bytes) {
         told.push_back("text " + std::string(bytes.begin(), bytes.end()));
         output.draw(bytes_of("drawn"), true);
       },
       [&](std::uint32_t drawn) { told.push_back("back " + std::to_string(drawn)); }});
  // Every byte through write, for the drawer to see.
  ASSERT_TRUE(output.gathering());
  EXPECT_FALSE(output.fill_window(bytes_of("x")));
  output.set_before_flush([&] { told.push_back("flush"); });
  output.write(bytes_of("\a"));
  output.write(bytes_of("A"));
  output.note_drawn(7);
  const HostOutput::Mark mark = output.mark();
  output.note_drawn(8);
  output.draw(bytes_of("given up"), true);
  output.drop_from(mark);
  output.flush();
  EXPECT_EQ(told, (std::vector<std::string>{"text \a", "text A", "back 7", "flush"}));
  EXPECT_EQ(terminal.received(), "drawndrawn");
}

// A signal's handler writes what is held, up to a cut, and a stopped
// program that goes on does not write it again.
TEST(HostOutput, WritesOutWhatIsHeldOnASignal) {
  RawTerminal terminal;
  HostOutput output(terminal.slave(), now_for_test);
  output.draw(bytes_of("shown"), true);
  const std::size_t cut = output.mark().held;
  output.draw(bytes_of(" after a failed write"), true);
  output.write_out_on_signal(cut);
  EXPECT_EQ(terminal.received(), "shown");
  output.write_out_on_signal(std::nullopt);
  EXPECT_EQ(terminal.received(), " after a failed write");
  output.flush();
  EXPECT_EQ(terminal.received(), "");
}

}  // namespace
}  // namespace dirarad
