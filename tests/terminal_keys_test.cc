// The closing prompt's key wait on a pseudo-terminal: its modes, the
// type-ahead it discards, and a terminal that has gone.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "dos/bytes_of.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_display.h"
#include "testing/fake_terminal.h"
#include "testing/pseudo_terminal.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::FakeTerminal;
using testing::frozen_time;
using testing::same_modes;
using testing::wait_until;

// --- Key wait -------------------------------------------------------------------

TEST(WaitForKey, DiscardsTypeAheadAndReadsOneKeyWithoutEchoOrSignalKeys) {
  FakeTerminal terminal(80, 25);
  const termios before = terminal.modes();
  // A line typed during the run, echoed as the terminal then did.
  terminal.type("typed ahead\n");
  std::string echo;
  EXPECT_TRUE(wait_until([&] {
    echo += terminal.output();
    return terminal.bytes_waiting() > 0 && echo.find("typed ahead") != std::string::npos;
  }));
  termios during{};
  const pid_t waiting = gettid();
  std::thread keyboard([&] {
    EXPECT_TRUE(terminal.wait_for_single_keys());
    during = terminal.modes();
    terminal.press_key("\x03", waiting);  // Ctrl-C is a key
  });
  wait_for_key(terminal.slave());
  keyboard.join();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(terminal.output(), "");  // the key is not shown
  EXPECT_TRUE(same_modes(terminal.modes(), before));
  // Nothing of the type-ahead or of the key is left for the shell.
  EXPECT_EQ(terminal.bytes_waiting(), 0);
}

TEST(WaitForKey, TheRestOfAKeyGoesWithIt) {
  FakeTerminal terminal(80, 25);
  const pid_t waiting = gettid();
  std::thread keyboard([&] { terminal.press_key("\x1b[A", waiting); });  // an arrow key
  wait_for_key(terminal.slave());
  keyboard.join();
  EXPECT_EQ(terminal.bytes_waiting(), 0);
}

TEST(WaitForKey, ReadsOneByteOfInputThatIsNoTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "xy", 2), 2);
  wait_for_key(pipe_fds[0]);
  char rest[4] = {};
  EXPECT_EQ(::read(pipe_fds[0], rest, sizeof rest), 1);
  EXPECT_EQ(rest[0], 'y');
  ::close(pipe_fds[1]);
  wait_for_key(pipe_fds[0]);  // at the end of the data
  ::close(pipe_fds[0]);
}

TEST(WaitForKey, ToleratesAVanishedTerminal) {
  testing::PseudoTerminal terminal = testing::open_pseudo_terminal();
  terminal.master.reset();
  const int slave = terminal.slave.get();
  wait_for_key(slave);
  HostOutput output(slave, frozen_time);
  {
    TerminalDisplay display(output);
    display.cursor();
    display.store(0, 0, bytes_of("lost"), 7);
    display.set_cursor_shape({0x27, 7});
  }
}

}  // namespace
}  // namespace dirarad
