// The ways out by a signal: what a fatal signal or a stop writes out and
// leaves on the terminal; and a signal that meets the Linux mode's output
// as it takes its place.
#include "platform/host/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "dos/bytes_of.h"
#include "linux_mode/linux_mode.h"
#include "platform/host/host_calls.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "testing/fake_terminal.h"
#include "testing/records.h"
#include "testing/temp_dir.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

namespace dirarad {
namespace {

using testing::FakeTerminal;
using testing::frozen_time;
using testing::same_modes;

// --- Fatal signals -----------------------------------------------------------

void write_out_output(void* output) {
  static_cast<HostOutput*>(output)->write_out_on_signal(std::nullopt);
}

// The child draws and hides the cursor, then a SIGTERM ends it: what it
// drew reaches the terminal, which is given back before the child dies of
// the signal.
TEST(SignalExits, ShowsWhatWasDrawnAndGivesTheDisplayBackWhenASignalEndsTheProgram) {
  FakeTerminal terminal(80, 25);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostOutput output(terminal.slave(), frozen_time);
    note_held_writes(&write_out_output, &output);
    TerminalDisplay display(output);
    display.set_cursor(3, 3);
    display.set_cursor_shape({0x27, 7});
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(terminal.output(), "\x1b[4;4H\x1b[?25l\x18" + std::string(kGiveBackDisplay));
}

// A stop shows what was drawn and gives the terminal back; going on, the
// display draws the screen again, since the shell has used the terminal
// meanwhile, with its margins and its hidden cursor.
TEST(SignalExits, AStopGivesTheDisplayBackUntilTheProgramGoesOn) {
  FakeTerminal terminal(80, 25);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, whose parent is in the session: a stop stops it
    // (one sent to a group that no parent in the session holds is thrown
    // away, as under a test runner it might be).
    setpgid(0, 0);
    HostOutput output(terminal.slave(), frozen_time);
    note_held_writes(&write_out_output, &output);
    TerminalDisplay display(output);
    display.set_cursor_shape({0x27, 7});
    display.store(22, 0, bytes_of("kept"), 0x1E);
    display.set_cursor(23, 0);
    display.scroll_up(0, 0, 23, 79, 1, 7);
    raise(SIGTSTP);
    display.store(23, 0, bytes_of("on"), 7);
    display.set_cursor(23, 2);
    output.flush();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::string before_stop = terminal.output();
  EXPECT_TRUE(
      before_stop.ends_with("\x1b"
                            "E\x18" +
                            std::string(kGiveBackDisplay)));
  ASSERT_EQ(kill(child, SIGCONT), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  testing::TerminalScreen screen(80, 25);
  screen.feed(before_stop);
  // The shell's text, its margins and colours meanwhile.
  screen.feed("\x1b[Hshell\r\n$ fg\x1b[3;9r\x1b[31m\x1b[?25h\x1b[24Hjunk");
  screen.feed(terminal.output());
  std::vector<std::string> rows(25);
  rows[21] = "kept";
  rows[23] = "on";
  EXPECT_EQ(screen.rows(), rows);
  EXPECT_EQ(screen.cursor(), std::make_pair(24, 3));
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.margins(), std::make_pair(1, 24));
  EXPECT_TRUE(screen.default_colours());
  EXPECT_TRUE(screen.unknown().empty());
}

TEST(SignalExits, GivesTheModesBackWhenASignalEndsTheKeyWait) {
  FakeTerminal terminal(80, 25);
  const termios before = terminal.modes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wait_for_key(terminal.slave());
    _exit(0);
  }
  EXPECT_TRUE(terminal.wait_for_single_keys());
  kill(child, SIGHUP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
  EXPECT_EQ(terminal.output(), "");
}

// --- The Linux mode's output ----------------------------------------------

// A SIGTERM that comes as the new file takes the output's place waits
// until the run has marked its success: the run has succeeded and exits 0.
TEST(LinuxModeSignalsAtTheRename, FindTheRunSucceeded) {
  testing::TempDir dir;
  dir.write("VARO.TAG", testing::tag_record("old"));
  dir.write("l.txt", "new\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    signal(SIGTERM, SIG_DFL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    HostCalls calls = library_calls();
    calls.renameat = [](int from_directory, const char* from, int to_directory, const char* to) {
      const int done = ::renameat(from_directory, from, to_directory, to);
      raise(SIGTERM);
      return done;
    };
    const HostCallsInPlace in_place(calls);
    const std::vector<std::string_view> arguments{"--linux", "l.txt"};
    _exit(run_linux_mode(arguments));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("VARO.TAG"), testing::tag_record("new"));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"VARO.TAG", "l.txt"}));
}

}  // namespace
}  // namespace dirarad
