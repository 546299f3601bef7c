#include "testing/host_fault_run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

#include "convert/driver.h"
#include "platform/linux_dos/linux_dos.h"
#include "platform/terminal/terminal_display.h"
#include "services/run_frame.h"
#include "testing/owned_fd.h"
#include "testing/process.h"
#include "testing/pseudo_terminal.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad::testing {

namespace {

// What the child hands back through a pipe: plain values, counted
// arrays and counted strings.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(const std::string& s) {
    value(s.size());
    bytes_ += s;
  }
  ~Writer() { write_all(fd_, bytes_); }

 private:
  int fd_;
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  T value() {
    T v{};
    if (at_ + sizeof v > bytes_.size()) throw std::runtime_error("the child's result is cut short");
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string text() {
    const auto size = value<std::size_t>();
    if (at_ + size > bytes_.size()) throw std::runtime_error("the child's result is cut short");
    std::string s = bytes_.substr(at_, size);
    at_ += size;
    return s;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The fds this process has open, by number and what they reach.
std::set<std::string> open_fds() {
  std::set<std::string> fds;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return fds;
  const int own = dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(own)) continue;
    char target[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    fds.insert(name + " " + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : ""));
  }
  ::closedir(listing);
  return fds;
}

// Nothing typed waits at the terminal.
bool nothing_typed(int fd) {
  int waiting = 0;
  return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

// How the terminal answers the cursor query: its cursor is on row 3,
// column 1.
constexpr std::string_view kCursorAnswer = "\x1b[3;1R";

[[noreturn]] void run_child(const HostRunSetup& setup, const HostFault& fault, int result_fd,
                            int master) {
  set_up_child({setup.directory, std::nullopt, false, std::nullopt});
  // A run that never ends ends the test instead of hanging it.
  alarm(static_cast<unsigned>(kPatience.count()));
  const std::set<std::string> before = open_fds();
  std::vector<std::string> arguments{"dirarad"};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::optional<std::uint8_t> reported;
  std::size_t calls = 0;
  std::vector<StruckCall> struck;
  std::vector<DosEvent> events;
  std::size_t events_before_report = 0;
  {
    HostFaults faults(fault);
    bool pressed = false;
    bool ended = false;
    std::string to_terminal;
    // The program writes to its terminal through standard output or
    // through the terminal opened again by its name.
    struct stat terminal {};
    if (master >= 0) ::fstat(STDOUT_FILENO, &terminal);
    faults.after_write = [&](int fd, std::string_view taken) {
      struct stat written {};
      if (master >= 0 && ::fstat(fd, &written) == 0 && S_ISCHR(written.st_mode) &&
          written.st_rdev == terminal.st_rdev) {
        to_terminal += taken;
      }
    };
    // A query that reached the terminal is answered (by the parent, which
    // reads what reaches it); the wait for one that did not would only run
    // out.
    // A wait for input on the terminal is not waited for: the read after
    // it types what it reads.
    faults.poll_limit = [&](int fd, int limit_ms) {
      if (limit_ms < 0) return fd == STDIN_FILENO && master >= 0 ? 0 : limit_ms;
      return to_terminal.find(kCursorQuery) != std::string::npos ? limit_ms : 0;
    };
    faults.before_read = [&](int fd, std::size_t size) {
      if (master < 0 || fd != STDIN_FILENO) return;
      // A read of one byte is the key wait: a key, and in line mode (its
      // switch to single keys refused) Enter after it.
      if (size == 1 && !pressed) {
        pressed = true;
        write_all(master, reads_single_keys(fd) ? "x" : "x\n");
      }
      // The typed lines all read, the end-of-file key is pressed; typed
      // ahead with them, it would end the read that takes them instead.
      if (size > 1 && !ended && nothing_typed(fd)) {
        ended = true;
        write_all(master, "\x04");
      }
    };
    {
      LinuxDos dos(static_cast<int>(argv.size() - 1), argv.data());
      // The answer is an event: the run ends by its alarm before this
      // limit, should it never come.
      TerminalDisplay display(dos.standard_output(), kPatience);
      RecordingDos recording(dos, [&] { return faults.struck_count(); });
      reported = run_program(recording, display, run_driver).reported_error;
      events = recording.events;
      events_before_report = recording.events_before_report();
    }
    calls = faults.calls();
    struck = faults.struck();
  }
  const std::set<std::string> after = open_fds();
  {
    Writer out(result_fd);
    out.value(reported.has_value());
    out.value(reported.value_or(0));
    out.value(calls);
    out.value(struck.size());
    for (const StruckCall& call : struck) {
      out.value(call.call);
      out.value(call.fd);
      out.text(call.file);
      out.value(call.offset);
      out.text(call.bytes);
      out.value(call.last_of_its_kind);
    }
    out.value(events.size());
    for (const DosEvent& event : events) out.value(event);
    out.value(events_before_report);
    std::vector<std::string> left;
    for (const std::string& fd : after) {
      if (before.count(fd) == 0) left.push_back(fd);
    }
    out.value(left.size());
    for (const std::string& fd : left) out.text(fd);
  }
  _exit(0);
}

HostRunResult read_result(std::string bytes) {
  Reader in(std::move(bytes));
  HostRunResult result;
  const bool reported = in.value<bool>();
  const auto number = in.value<std::uint8_t>();
  if (reported) result.reported = number;
  result.calls = in.value<std::size_t>();
  for (auto n = in.value<std::size_t>(); n > 0; --n) {
    StruckCall call;
    call.call = in.value<HostCall>();
    call.fd = in.value<int>();
    call.file = in.text();
    call.offset = in.value<std::uint64_t>();
    call.bytes = in.text();
    call.last_of_its_kind = in.value<bool>();
    result.struck.push_back(call);
  }
  for (auto n = in.value<std::size_t>(); n > 0; --n) result.events.push_back(in.value<DosEvent>());
  result.events_before_report = in.value<std::size_t>();
  for (auto n = in.value<std::size_t>(); n > 0; --n) result.fds_left.push_back(in.text());
  return result;
}

}  // namespace

HostRunResult run_with_host_fault(const HostRunSetup& setup, const HostFault& fault) {
  OwnedPipe result_pipe = owned_pipe();
  PseudoTerminal pseudo_terminal;
  OwnedFd& master = pseudo_terminal.master;
  OwnedFd& slave = pseudo_terminal.slave;
  const std::string& slave_name = pseudo_terminal.slave_name;
  OwnedPipe output_pipe;
  OwnedPipe input_pipe;
  termios modes_before{};
  if (setup.at_terminal) {
    pseudo_terminal = open_pseudo_terminal();
    ::tcgetattr(slave.get(), &modes_before);
    if (setup.standard_input) {
      write_all(master.get(), *setup.standard_input);
      read_until(master.get(), as_echoed(*setup.standard_input));
    }
  } else {
    output_pipe = owned_pipe();
    if (setup.standard_input) {
      input_pipe = owned_pipe();
      write_all(input_pipe.write.get(), *setup.standard_input);
      input_pipe.write.reset();
    }
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (setup.at_terminal) {
      setsid();
      // The first terminal a session leader opens becomes its controlling one.
      const int terminal = ::open(slave_name.c_str(), O_RDWR);
      for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(terminal, fd);
      ::close(terminal);
    } else {
      const int null = ::open("/dev/null", O_RDWR);
      dup2(setup.standard_input ? input_pipe.read.get() : null, STDIN_FILENO);
      dup2(output_pipe.write.get(), STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      ::close(null);
    }
    ::close(result_pipe.read.get());
    run_child(setup, fault, result_pipe.write.get(), master.get());
  }
  result_pipe.write.reset();
  input_pipe.read.reset();
  output_pipe.write.reset();
  const int output_fd = setup.at_terminal ? master.get() : output_pipe.read.get();

  // What the program writes and what it hands back, read as they come,
  // until it has handed everything back; each cursor query answered as it
  // reaches the terminal.
  std::string output;
  std::string result_bytes;
  bool output_open = true;
  std::size_t answered = 0;
  for (;;) {
    pollfd ready[2] = {{result_pipe.read.get(), POLLIN, 0}, {output_fd, POLLIN, 0}};
    if (::poll(ready, output_open ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (output_open && (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[65536];
      const ssize_t n = ::read(output_fd, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
      } else {
        output_open = false;
      }
    }
    if (setup.at_terminal) {
      for (std::size_t query = output.find(kCursorQuery, answered); query != std::string::npos;
           query = output.find(kCursorQuery, answered)) {
        answered = query + kCursorQuery.size();
        write_all(master.get(), kCursorAnswer);
      }
    }
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[65536];
      const ssize_t n = ::read(result_pipe.read.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      result_bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (setup.at_terminal) {
    // After all the program wrote.
    write_all(slave.get(), kEndMark);
    output += read_until(master.get(), kEndMark);
    output.resize(output.find(kEndMark));
  } else if (output_open) {
    output += read_all(output_fd);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the run's child did not end normally: status " +
                             std::to_string(status));
  }
  HostRunResult result = read_result(std::move(result_bytes));
  result.output = std::move(output);
  if (setup.at_terminal) {
    termios modes_after{};
    ::tcgetattr(slave.get(), &modes_after);
    result.modes_given_back = same_modes(modes_before, modes_after);
  }
  return result;
}

}  // namespace dirarad::testing
