#include "testing/terminal_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "testing/process.h"
#include "testing/pseudo_terminal.h"
#include "testing/waiting.h"

namespace dirarad::testing {

namespace {

// Whether the terminal of fd reads without line editing, as the cursor
// query sets it while it awaits the answer.
bool without_line_editing(int fd) {
  termios modes{};
  return tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
}

// Once the program has ended: what it wrote that master has not given yet.
// The end mark goes in as the terminal has room for it, which a program
// that filled the terminal before it ended left none of.
std::string rest_of_the_output(int master, int slave) {
  std::string rest;
  const int flags = fcntl(slave, F_GETFL);
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  std::size_t marked = 0;
  while (rest.find(kEndMark) == std::string::npos) {
    if (marked < kEndMark.size()) {
      const ssize_t n = ::write(slave, kEndMark.data() + marked, kEndMark.size() - marked);
      if (n > 0) marked += static_cast<std::size_t>(n);
    }
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, marked < kEndMark.size() ? 0 : -1) < 0) break;
    char buffer[65536];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) rest.append(buffer, static_cast<std::size_t>(n));
  }
  fcntl(slave, F_SETFL, flags);
  if (const std::size_t mark = rest.find(kEndMark); mark != std::string::npos) rest.resize(mark);
  return rest;
}

}  // namespace

TerminalRunResult run_on_terminal(const std::vector<std::string>& arguments,
                                  const TerminalRunOptions& options) {
  const PseudoTerminal terminal_pair = open_pseudo_terminal(options.rows, options.columns);
  const int master = terminal_pair.master.get();
  const int slave = terminal_pair.slave.get();
  const std::string& slave_name = terminal_pair.slave_name;
  termios modes_before{};
  tcgetattr(slave, &modes_before);
  TerminalRunResult result;
  // Typed ahead, and in the terminal's input once its echo is back.
  write_all(master, options.typed_ahead);
  result.bytes = read_until(master, as_echoed(options.typed_ahead));

  std::vector<std::string> args = {
      (options.write_through ? dirarad_write_through_binary() : dirarad_binary()).string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=" + options.locale};
  if (options.term) env.push_back("TERM=" + *options.term);
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> argv = exec_list(args);
  std::vector<char*> envp = exec_list(env);

  ChildLaunch launch;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    launch.checked(setsid(), "start a session");
    // The first terminal a session leader opens becomes its controlling one.
    const int terminal = launch.checked(::open(slave_name.c_str(), O_RDWR), "open the terminal");
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      launch.checked(dup2(terminal, fd), "take the terminal as a standard fd");
    }
    if (terminal > STDERR_FILENO) ::close(terminal);
    set_up_child(
        {options.directory, options.file_size_limit, options.signal.has_value(), std::nullopt},
        &launch);
    execve(args[0].c_str(), argv.data(), envp.data());
    launch.failed("run the program");
  }
  launch.wait_for_exec(pid);

  std::size_t answered = 0;
  bool signalled = false;
  int status = 0;
  bool pressed = false;
  for (;;) {
    if (options.signal && options.stall_before_signal && !signalled &&
        result.bytes.size() >= options.signal_after_bytes) {
      // Nothing more is read: the program fills the terminal and waits.
      if (!wait_until([&] { return waits_for_room(pid, slave) || has_ended(pid); })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw std::runtime_error("the program never waited");
      }
      signalled = true;
      kill(pid, *options.signal);
      if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw std::runtime_error("the signal did not end the program");
      }
      result.bytes += rest_of_the_output(master, slave);
      break;
    }
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10) > 0) {
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // Before a query is answered, which would end its wait.
    if (options.signal && !signalled && !options.stall_before_signal &&
        (options.signal_without_line_editing ? without_line_editing(master)
                                             : result.bytes.size() >= options.signal_after_bytes)) {
      signalled = true;
      kill(pid, *options.signal);
    }
    for (std::size_t query = result.bytes.find(kCursorQuery, answered); query != std::string::npos;
         query = result.bytes.find(kCursorQuery, answered)) {
      answered = query + 1;
      if (options.answer) write_all(master, *options.answer);
    }
    // Pressed once the program waits for a key in single keys: its switch
    // to them discards the type-ahead before that wait, so a key sent then
    // would be lost.
    if (!pressed && reads_single_keys(master) && waits_for_input(pid, slave)) {
      result.waited_for_a_key = true;
      write_all(master, options.key);
      pressed = true;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.bytes += rest_of_the_output(master, slave);
      break;
    }
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  termios modes_after{};
  tcgetattr(slave, &modes_after);
  result.modes_given_back = same_modes(modes_before, modes_after);
  result.left_in_input = unread_input(slave);
  return result;
}

bool reads_single_keys(int fd) {
  termios modes{};
  return tcgetattr(fd, &modes) == 0 && (modes.c_lflag & (ICANON | ISIG)) == 0;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

std::string as_echoed(std::string_view typed) {
  std::string echo;
  for (const char c : typed) echo += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return echo;
}

std::string read_until(int fd, std::string_view text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string unread_input(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  std::string left;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    left.append(buffer, static_cast<std::size_t>(n));
  }
  tcsetattr(fd, TCSANOW, &modes);
  return left;
}

}  // namespace dirarad::testing
