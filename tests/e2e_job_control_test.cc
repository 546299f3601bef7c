// The built program as a job of a shell's session on a pseudo-terminal, the
// test playing the shell: a stop (SIGTSTP) at the closing prompt, `bg`,
// then `fg`. A run continued in the background touches neither the
// terminal's modes nor its input: it stops itself until it is in the
// foreground again.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "testing/process.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::TempDir;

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
        if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
      }
      for (std::size_t at = shown_.find(testing::kCursorQuery, answered_);
           at != std::string::npos; at = shown_.find(testing::kCursorQuery, answered_)) {
        answered_ = at + 1;
        testing::write_all(master_, "\x1b[1;1R");
      }
      return event();
    });
  }

  // The job waits for a key at the closing prompt.
  bool at_the_key_wait(pid_t job) {
    return testing::reads_single_keys(terminal_) && testing::asleep(job);
  }

  bool modes_are(const termios& modes) const {
    termios now{};
    return tcgetattr(terminal_, &now) == 0 && testing::same_modes(now, modes);
  }

 private:
  int master_;
  int terminal_;
  std::string shown_;
  std::size_t answered_ = 0;
};

// In the shell's process: the job's run, step by step; what went wrong,
// empty when nothing did.
std::string play_the_shell(const std::string& slave_name, int master, const TempDir& dir) {
  setsid();
  // The session's controlling terminal, as a login makes it.
  const int terminal = ::open(slave_name.c_str(), O_RDWR);
  if (terminal < 0) return "no terminal";
  // A shell gives the foreground away and takes it back without being
  // stopped itself.
  signal(SIGTTOU, SIG_IGN);
  termios shell_modes{};
  tcgetattr(terminal, &shell_modes);

  int go[2];
  if (pipe(go) != 0) return "no pipe";
  const pid_t job = fork();
  if (job < 0) return "no fork";
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    char byte = 0;
    // In the foreground before it starts, as a shell starts a job.
    if (::read(go[0], &byte, 1) != 1) _exit(126);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(terminal, fd);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string binary = testing::dirarad_binary().string();
    std::vector<std::string> args = {binary, "missing.txt"};
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=xterm"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(terminal, job);
  if (::write(go[1], "g", 1) != 1) return "no start";
  Session session(master, terminal);
  const auto fail = [&](const std::string& what) {
    kill(-job, SIGKILL);
    waitpid(job, nullptr, 0);
    return what;
  };
  int status = 0;
  const auto stopped = [&] {
    return waitpid(job, &status, WUNTRACED | WNOHANG) == job && WIFSTOPPED(status);
  };

  if (!session.until([&] { return session.at_the_key_wait(job); })) {
    return fail("never waited for a key");
  }
  // Stopped at the prompt: the terminal is given back to the shell.
  kill(-job, SIGTSTP);
  if (!session.until(stopped)) return fail("SIGTSTP did not stop it");
  tcsetpgrp(terminal, getpgrp());
  if (!session.modes_are(shell_modes)) return fail("the stop did not give the modes back");

  // `bg`: it goes on in the background, where it must not touch the
  // terminal, and stops itself again.
  kill(-job, SIGCONT);
  if (!session.until(stopped)) return fail("continued in the background, it did not stop");
  if (!session.modes_are(shell_modes)) return fail("in the background it set its modes");

  // `fg`: it takes its modes again and waits for the key.
  tcsetpgrp(terminal, job);
  kill(-job, SIGCONT);
  if (!session.until([&] { return session.at_the_key_wait(job); })) {
    return fail("in the foreground again it never waited for a key");
  }
  testing::write_all(master, "x");
  if (!session.until([&] { return waitpid(job, &status, WNOHANG) == job; })) {
    return fail("the key did not end it");
  }
  tcsetpgrp(terminal, getpgrp());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "it did not exit with 0";
  if (!session.modes_are(shell_modes)) return "the modes were not given back at the end";
  return "";
}

TEST(JobControl, AStopAndBgAtTheClosingPromptLeaveTheShellsModesAlone) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  // Held open here too, so that the terminal outlives the session.
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  TempDir dir;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::close(report[0]);
    testing::write_all(report[1], play_the_shell(slave_name, master, dir));
    _exit(0);
  }
  ::close(report[1]);
  const std::string failure = testing::read_all(report[0]);
  ::close(report[0]);
  int status = 0;
  waitpid(shell, &status, 0);
  EXPECT_EQ(failure, "");
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace dirarad
