#include "platform/terminal_guard.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace dirarad {

namespace {

// The signals whose default action ends the program. SIGINT, SIGPIPE and
// SIGXFSZ are not among them: the run ignores those.
constexpr std::array kFatalSignals = {
    SIGHUP, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
};

// CAN first: it ends a control sequence that the signal cut in two.
constexpr std::string_view kCancelSequence = "\x18";

volatile std::sig_atomic_t display_fd = -1;
volatile std::sig_atomic_t modes_fd = -1;
termios original_modes{};
bool guarded = false;

void write_from_handler(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Only async-signal-safe calls here.
void on_fatal_signal(int signal) {
  const int kept_errno = errno;
  if (modes_fd >= 0) tcsetattr(modes_fd, TCSANOW, &original_modes);
  if (display_fd >= 0) {
    write_from_handler(display_fd, kCancelSequence);
    write_from_handler(display_fd, kGiveBackDisplay);
  }
  errno = kept_errno;
  // The handler was reset to the default action on entry, and the signal is
  // blocked while it runs: raised again, it ends the program on return.
  raise(signal);
}

}  // namespace

void guard_terminal() {
  if (guarded) return;
  guarded = true;
  for (const int signal : kFatalSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction guard {};
    guard.sa_handler = on_fatal_signal;
    sigfillset(&guard.sa_mask);
    guard.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    sigaction(signal, &guard, nullptr);
  }
}

void note_display_drawn(int fd) { display_fd = fd; }
void note_display_given_back() { display_fd = -1; }

void note_modes_changed(int fd, const termios& original) {
  modes_fd = -1;
  original_modes = original;
  modes_fd = fd;
}

void note_modes_given_back() { modes_fd = -1; }

}  // namespace dirarad
