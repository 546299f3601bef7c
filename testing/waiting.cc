#include "testing/waiting.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/owned_fd.h"

namespace dirarad::testing {

bool wait_until(const std::function<bool()>& event, std::chrono::steady_clock::duration patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (event()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

// The system call a thread sleeps in, with its arguments as the kernel
// shows them.
struct SystemCall {
  long number = -1;
  std::array<std::uint64_t, 6> arguments{};
};

std::string proc_path(pid_t thread, const std::string& entry) {
  return "/proc/" + std::to_string(thread) + "/" + entry;
}

// None while the thread runs, outside a system call, or once it has ended.
std::optional<SystemCall> sleeping_in(pid_t thread) {
  const std::string path = proc_path(thread, "syscall");
  const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ESRCH) return std::nullopt;
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  }
  char text[512];
  const ssize_t n = ::read(file.get(), text, sizeof text - 1);
  if (n <= 0) return std::nullopt;  // the thread ended as it was read
  // "running", "-1 SP PC" outside a system call, or "NUMBER ARG1 ... ARG6
  // SP PC" in hexadecimal.
  std::istringstream fields(std::string(text, static_cast<std::size_t>(n)));
  std::string field;
  SystemCall call;
  if (!(fields >> field) || field == "running" || field.starts_with('-')) return std::nullopt;
  call.number = std::stol(field);
  for (std::uint64_t& argument : call.arguments) {
    if (!(fields >> field)) return std::nullopt;
    argument = std::stoull(field, nullptr, 16);
  }
  return call;
}

// Whether the thread's process's descriptor fd reaches the file.
bool reaches(pid_t thread, std::uint64_t fd, const struct stat& file) {
  struct stat reached {};
  return ::stat(proc_path(thread, "fd/" + std::to_string(fd)).c_str(), &reached) == 0 &&
         reached.st_dev == file.st_dev && reached.st_ino == file.st_ino;
}

// The descriptors a poll waits on, read from the thread's memory.
std::vector<pollfd> polled(pid_t thread, std::uint64_t address, std::uint64_t count) {
  constexpr std::uint64_t kMostPolled = 64;
  std::vector<pollfd> fds(count < kMostPolled ? count : kMostPolled);
  const OwnedFd memory(::open(proc_path(thread, "mem").c_str(), O_RDONLY | O_CLOEXEC));
  const auto size = static_cast<ssize_t>(fds.size() * sizeof(pollfd));
  if (memory.get() < 0 || ::pread(memory.get(), fds.data(), fds.size() * sizeof(pollfd),
                                  static_cast<off_t>(address)) != size) {
    return {};
  }
  return fds;
}

// Whether the call is a wait, with no time limit, of the file for the
// events: a transfer (read or write) of it, or a poll of it.
bool waits_on(pid_t thread, const SystemCall& call, const struct stat& file, long transfer,
              short events) {
  const auto& arguments = call.arguments;
  if (call.number == transfer) return reaches(thread, arguments[0], file);
  bool without_limit = false;
#ifdef SYS_poll
  // The limit is an int in milliseconds, below 0 for none.
  if (call.number == SYS_poll) {
    without_limit = static_cast<std::int32_t>(static_cast<std::uint32_t>(arguments[2])) < 0;
  }
#endif
  // The limit is a timespec, none when null.
  if (call.number == SYS_ppoll) without_limit = arguments[2] == 0;
  if (!without_limit) return false;
  for (const pollfd& fd : polled(thread, arguments[0], arguments[1])) {
    if (fd.fd >= 0 && (fd.events & events) != 0 &&
        reaches(thread, static_cast<std::uint64_t>(fd.fd), file)) {
      return true;
    }
  }
  return false;
}

// Whether the thread is asleep ('S' in its stat: id (name) S ...; the name
// may hold spaces and parentheses).
bool asleep(pid_t thread) {
  std::ifstream stat(proc_path(thread, "stat"));
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'S';
}

// The kernel shows a thread that another has just woken, until it runs, in
// the call it was woken from: the wait counts when it is seen, the thread
// is asleep, and it is seen again.
bool sleeps_waiting_on(pid_t thread, int file, long transfer, short events) {
  struct stat waited {};
  if (::fstat(file, &waited) != 0) throw std::runtime_error("no such fd to wait on");
  const auto seen = [&] {
    const std::optional<SystemCall> call = sleeping_in(thread);
    return call && waits_on(thread, *call, waited, transfer, events);
  };
  return seen() && asleep(thread) && seen();
}

}  // namespace

bool waits_for_input(pid_t thread, int file) {
  // Nothing unread, and then the wait: so the thread took all that was
  // sent before it waited. Seen the other way round, the wait could be one
  // that input coming in between has ended.
  int unread = 0;
  if (::ioctl(file, FIONREAD, &unread) != 0) unread = 0;
  return unread == 0 && sleeps_waiting_on(thread, file, SYS_read, POLLIN);
}

bool waits_for_room(pid_t thread, int file) {
  return sleeps_waiting_on(thread, file, SYS_write, POLLOUT);
}

}  // namespace dirarad::testing
