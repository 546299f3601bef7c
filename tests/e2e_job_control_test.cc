// The built program as a job of a shell's session on a pseudo-terminal, the
// test playing the shell: a stop (SIGTSTP) at the closing prompt, `bg`,
// then `fg`. A run continued in the background touches neither the
// terminal's modes nor its input: it stops itself until it is in the
// foreground again. A run continued in the foreground draws its screen
// again over what the shell drew meanwhile.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/process.h"
#include "testing/pseudo_terminal.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::TempDir;

constexpr int kColumns = 80;
constexpr int kRows = 25;

// What the terminal shows.
struct Shown {
  std::vector<std::string> rows;
  std::pair<int, int> cursor;
  bool cursor_visible = true;
  bool operator==(const Shown&) const = default;
};

// The shell's side of the session: what the terminal shows is read and a
// cursor query answered, as a terminal would, while the shell waits.
class Session {
 public:
  Session(int master, int terminal) : master_(master), terminal_(terminal) {}

  // Reads what has come, answering queries, until event; false when it
  // never came.
  bool until(const std::function<bool()>& event) {
    return testing::wait_until([&] {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 0) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
          shown_.append(buffer, static_cast<std::size_t>(n));
          screen_.feed({buffer, static_cast<std::size_t>(n)});
        }
      }
      for (std::size_t at = shown_.find(testing::kCursorQuery, answered_); at != std::string::npos;
           at = shown_.find(testing::kCursorQuery, answered_)) {
        answered_ = at + 1;
        testing::write_all(master_, "\x1b[1;1R");
      }
      return event();
    });
  }

  // The job waits for a key at the closing prompt.
  bool at_the_key_wait(pid_t job) {
    return testing::reads_single_keys(terminal_) && testing::waits_for_input(job, terminal_);
  }

  // The job waits for keys, everything it drew before read here: single
  // keys for the prompt, or typed keys for CON (signal keys on, and no
  // flush at them), not the start-up's wait for the cursor's place.
  bool waits_for_keys(pid_t job) const {
    termios modes{};
    pollfd more{master_, POLLIN, 0};
    return tcgetattr(terminal_, &modes) == 0 && (modes.c_lflag & ICANON) == 0 &&
           ((modes.c_lflag & ISIG) == 0 || (modes.c_lflag & NOFLSH) != 0) &&
           testing::waits_for_input(job, terminal_) && ::poll(&more, 1, 0) == 0;
  }

  const std::string& shown() const { return shown_; }
  Shown screen() const { return {screen_.rows(), screen_.cursor(), screen_.cursor_visible()}; }
  // How many rows show text.
  int rows_showing(const std::string& text) const {
    int count = 0;
    for (const std::string& row : screen_.rows()) count += row == text ? 1 : 0;
    return count;
  }
  bool shows_only_what_it_knows() const { return screen_.unknown().empty(); }

  bool modes_are(const termios& modes) const {
    termios now{};
    return tcgetattr(terminal_, &now) == 0 && testing::same_modes(now, modes);
  }

 private:
  int master_;
  int terminal_;
  std::string shown_;
  testing::TerminalScreen screen_{kColumns, kRows};
  std::size_t answered_ = 0;
};

// The shell's controlling terminal, with its modes, in a session of its
// own; a shell gives the foreground away and takes it back without being
// stopped itself.
struct ShellTerminal {
  int fd = -1;
  termios modes{};
};

ShellTerminal open_the_session(const std::string& slave_name) {
  setsid();
  ShellTerminal terminal;
  terminal.fd = ::open(slave_name.c_str(), O_RDWR);
  signal(SIGTTOU, SIG_IGN);
  tcgetattr(terminal.fd, &terminal.modes);
  return terminal;
}

// The program started as a job of its own on the terminal, in the
// foreground or not (`&`); -1 when it could not be.
pid_t start_job(int terminal, const TempDir& dir, const std::string& argument, bool foreground) {
  int go[2];
  if (pipe(go) != 0) return -1;
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    char byte = 0;
    // Placed by the shell before it starts.
    if (::read(go[0], &byte, 1) != 1) _exit(126);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(terminal, fd);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string binary = testing::dirarad_binary().string();
    std::vector<std::string> args = {binary, argument};
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=xterm"};
    execve(binary.c_str(), testing::exec_list(args).data(), testing::exec_list(env).data());
    _exit(127);
  }
  if (job < 0) return -1;
  setpgid(job, job);
  if (foreground) tcsetpgrp(terminal, job);
  if (::write(go[1], "g", 1) != 1) return -1;
  ::close(go[0]);
  ::close(go[1]);
  return job;
}

// In the shell's process, each scenario: what went wrong, empty when
// nothing did.
using Scenario = std::string (*)(Session& session, const ShellTerminal& terminal, int master,
                                 const TempDir& dir);

// Waits for the job's next stop or end: whether it stopped.
bool stops(Session& session, pid_t job) {
  int status = 0;
  return session.until([&] { return waitpid(job, &status, WUNTRACED | WNOHANG) == job; }) &&
         WIFSTOPPED(status);
}

// Ended with exit code 0 once the session waited for it.
bool exited_with_0(Session& session, pid_t job) {
  int status = 0;
  if (!session.until([&] { return waitpid(job, &status, WNOHANG) == job; })) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string killed(pid_t job, const std::string& what) {
  kill(-job, SIGKILL);
  waitpid(job, nullptr, 0);
  return what;
}

// Stopped at the prompt, `bg`, then `fg`.
std::string stop_and_bg_at_the_prompt(Session& session, const ShellTerminal& terminal, int master,
                                      const TempDir& dir) {
  const pid_t job = start_job(terminal.fd, dir, "missing.txt", true);
  if (job < 0) return "not started";
  if (!session.until([&] { return session.at_the_key_wait(job); })) {
    return killed(job, "never waited for a key");
  }
  // Stopped at the prompt: the terminal is given back to the shell.
  kill(-job, SIGTSTP);
  if (!stops(session, job)) return killed(job, "SIGTSTP did not stop it");
  tcsetpgrp(terminal.fd, getpgrp());
  if (!session.modes_are(terminal.modes))
    return killed(job, "the stop did not give the modes back");

  // `bg`: it goes on in the background, where it must not touch the
  // terminal, and stops itself again.
  kill(-job, SIGCONT);
  if (!stops(session, job)) return killed(job, "continued in the background, it did not stop");
  if (!session.modes_are(terminal.modes)) return killed(job, "in the background it set its modes");

  // `fg`: it takes its modes again and waits for the key.
  tcsetpgrp(terminal.fd, job);
  kill(-job, SIGCONT);
  if (!session.until([&] { return session.at_the_key_wait(job); })) {
    return killed(job, "in the foreground again it never waited for a key");
  }
  testing::write_all(master, "x");
  const bool ended = exited_with_0(session, job);
  tcsetpgrp(terminal.fd, getpgrp());
  if (!ended) return killed(job, "the key did not end it with 0");
  if (!session.modes_are(terminal.modes)) return "the modes were not given back at the end";
  return "";
}

// Started with `&`: it stops before it draws anything, and `fg` lets it
// draw and end.
std::string started_in_the_background(Session& session, const ShellTerminal& terminal, int,
                                      const TempDir& dir) {
  dir.write("tags.txt", "Hello\r\nWorld\r\n");
  const pid_t job = start_job(terminal.fd, dir, "tags.txt", false);
  if (job < 0) return "not started";
  if (!stops(session, job)) return killed(job, "it went on in the background");
  if (session.shown() != "") return killed(job, "it drew before it stopped");
  tcsetpgrp(terminal.fd, job);
  kill(-job, SIGCONT);
  const bool ended = exited_with_0(session, job);
  tcsetpgrp(terminal.fd, getpgrp());
  if (!ended) return killed(job, "in the foreground it did not end with 0");
  if (session.shown().find("World") == std::string::npos) return "its lines were not drawn";
  if (!session.modes_are(terminal.modes)) return "the modes were not given back at the end";
  return "";
}

// What the shell draws while the job is stopped: text over the screen,
// margins of its own, a colour left on and the cursor shown.
constexpr std::string_view kShellsText =
    "\x1b[Hshell$ jobs\r\n[1]+  Stopped  dirarad\x1b[3;9r\x1b[31m\x1b[?25h\x1b[20Hjunk";

// A run fed keys one after another, each once the job waits for it (after
// a line, once its echo and its console line show); with stop_before, the
// job is stopped before that key, the shell draws over the screen, and
// the job is continued in the foreground, where it must show its screen
// again before the key comes. What the terminal shows at the end.
std::string run_with_keys(const ShellTerminal& terminal, int master, const TempDir& dir,
                          const std::string& argument, const std::vector<std::string>& keys,
                          std::optional<std::size_t> stop_before, Shown& at_the_end) {
  Session session(master, terminal.fd);
  const pid_t job = start_job(terminal.fd, dir, argument, true);
  if (job < 0) return "not started";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string line = i == 0 ? "" : keys[i - 1].substr(0, keys[i - 1].size() - 1);
    if (!session.until([&] {
          return session.waits_for_keys(job) && (line.empty() || session.rows_showing(line) == 2);
        })) {
      return killed(job, "it never waited for key " + std::to_string(i));
    }
    if (stop_before == i) {
      const Shown before = session.screen();
      kill(-job, SIGTSTP);
      if (!stops(session, job)) return killed(job, "SIGTSTP did not stop it");
      tcsetpgrp(terminal.fd, getpgrp());
      testing::write_all(terminal.fd, kShellsText);
      if (!session.until([&] { return session.rows_showing("junk") == 1; })) {
        return killed(job, "the shell's text never showed");
      }
      tcsetpgrp(terminal.fd, job);
      kill(-job, SIGCONT);
      if (!session.until(
              [&] { return session.screen() == before && session.waits_for_keys(job); })) {
        tcsetpgrp(terminal.fd, getpgrp());
        return killed(job, "continued in the foreground, it did not show its screen again");
      }
    }
    testing::write_all(master, keys[i]);
  }
  const bool ended = exited_with_0(session, job);
  tcsetpgrp(terminal.fd, getpgrp());
  if (!ended) return killed(job, "the last key did not end it with 0");
  pollfd more{master, POLLIN, 0};
  session.until([&] { return ::poll(&more, 1, 0) == 0; });
  if (!session.shows_only_what_it_knows()) return "it sent controls the terminal does not know";
  if (!session.modes_are(terminal.modes)) return "the modes were not given back at the end";
  at_the_end = session.screen();
  return "";
}

// The same keys with a stop before one of them, and without one: the
// same screen at the end.
std::string same_screen_as_never_stopped(const ShellTerminal& terminal, int master,
                                         const TempDir& dir, const std::string& argument,
                                         const std::vector<std::string>& keys,
                                         std::size_t stop_before) {
  Shown never_stopped;
  std::string failure =
      run_with_keys(terminal, master, dir, argument, keys, std::nullopt, never_stopped);
  if (!failure.empty()) return "never stopped: " + failure;
  Shown stopped;
  failure = run_with_keys(terminal, master, dir, argument, keys, stop_before, stopped);
  if (!failure.empty()) return "stopped: " + failure;
  if (stopped != never_stopped)
    return "its screen at the end is not the one of a run never stopped";
  return "";
}

// Taglines typed at CON, the job stopped while it waits for the third:
// the lines and their console lines show again, with the cursor.
std::string stop_and_fg_while_taglines_are_typed(Session&, const ShellTerminal& terminal,
                                                 int master, const TempDir& dir) {
  return same_screen_as_never_stopped(terminal, master, dir, "con",
                                      {"one\r", "two\r", "three\r", "\x04"}, 2);
}

// The report and the closing prompt show again at the key wait.
std::string stop_and_fg_at_the_closing_prompt(Session&, const ShellTerminal& terminal, int master,
                                              const TempDir& dir) {
  return same_screen_as_never_stopped(terminal, master, dir, "missing.txt", {"x"}, 0);
}

struct JobCase {
  const char* title;
  Scenario scenario;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.title; }

class JobControlTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobControlTest, LeavesTheShellsTerminalAlone) {
  // The slave is held open here too, so that the terminal outlives the
  // session.
  const testing::PseudoTerminal pty = testing::open_pseudo_terminal(kRows, kColumns);
  const int master = pty.master.get();
  const std::string& slave_name = pty.slave_name;
  TempDir dir;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::close(report[0]);
    const ShellTerminal terminal = open_the_session(slave_name);
    Session session(master, terminal.fd);
    const std::string failure =
        terminal.fd < 0 ? "no terminal" : GetParam().scenario(session, terminal, master, dir);
    testing::write_all(report[1], failure);
    _exit(0);
  }
  ::close(report[1]);
  const std::string failure = testing::read_all(report[0]);
  ::close(report[0]);
  int status = 0;
  waitpid(shell, &status, 0);
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, JobControlTest,
    ::testing::Values(
        JobCase{"stop_and_bg_at_the_closing_prompt", stop_and_bg_at_the_prompt},
        JobCase{"started_in_the_background", started_in_the_background},
        JobCase{"stop_and_fg_while_taglines_are_typed", stop_and_fg_while_taglines_are_typed},
        JobCase{"stop_and_fg_at_the_closing_prompt", stop_and_fg_at_the_closing_prompt}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
