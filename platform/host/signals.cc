#include "platform/host/signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "dos/bytes_of.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

// The signals from outside whose default action ends the program, SIGINT
// aside (the DOS mode ignores it, the Linux mode adds it), and the
// real-time signals, which the C library counts at run time. SIGPIPE and
// SIGXFSZ are not among them: both modes ignore those.
constexpr std::array kEndingSignals = {
    SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT,
};
template <typename Each>
void for_each_ending_signal(Each each) {
  for (const int signal : kEndingSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

// The crashes, which the DOS mode's ways out give the terminal back for.
constexpr std::array kCrashSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// CAN first: it ends a control sequence that the signal cut in two.
constexpr std::string_view kCancelSequence = "\x18";

volatile std::sig_atomic_t display_fd = -1;
volatile std::sig_atomic_t modes_fd = -1;
volatile std::sig_atomic_t stopped_since_drawn = 0;
termios original_modes{};
termios changed_modes{};
void (*volatile held_write_out)(void*) = nullptr;
void* volatile held_context = nullptr;
bool exits_installed = false;

// The signals whose handlers a policy has installed, which SignalsHeldBack
// holds back; none is held back before a policy is taken.
bool policy_taken = false;
sigset_t handled_signals;

char file_to_remove[PATH_MAX + 1];
volatile std::sig_atomic_t file_to_remove_noted = 0;
volatile std::sig_atomic_t run_succeeded = 0;

// A terminal that takes no byte for this long has stalled (Ctrl-S, or a
// reader that stopped): the handler's bytes for it are given up rather
// than keep the run from ending. One that is read, however busy, takes them
// well within it; and however slowly it is read, the handler waits for it
// no longer than kLongestWait in all.
constexpr int kStalledAfterMs = 100;
constexpr long kLongestWaitMs = 1000;

// When the handler's waits for the terminal began; none has stalled yet.
timespec wait_started{};
volatile std::sig_atomic_t waited = 0;
volatile std::sig_atomic_t stalled = 0;

void begin_waits() {
  waited = 0;
  stalled = 0;
}

long ms_since(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether the non-blocking fd has room again before the terminal counts as
// stalled.
bool room_again(int fd) {
  if (stalled != 0) return false;
  if (waited == 0) {
    clock_gettime(CLOCK_MONOTONIC, &wait_started);
    waited = 1;
  }
  const long left = kLongestWaitMs - ms_since(wait_started);
  pollfd room{fd, POLLOUT, 0};
  if (left <= 0 || poll(&room, 1, static_cast<int>(std::min<long>(left, kStalledAfterMs))) <= 0) {
    stalled = 1;
    return false;
  }
  return true;
}

// A write from a signal's handler, made in parts until the host takes no
// more: the count written.
template <typename Part>
std::size_t written_from_handler(int fd, std::size_t size, Part part) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = part(written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && room_again(fd)) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  return written;
}

// Only async-signal-safe calls from here on: what is held goes out first,
// so that everything drawn is on the terminal before it is given back.
void give_back_from_handler() {
  begin_waits();
  if (modes_fd >= 0 && in_foreground_from_handler(modes_fd)) {
    tcsetattr(modes_fd, TCSANOW, &original_modes);
  }
  if (held_write_out != nullptr) held_write_out(held_context);
  if (display_fd >= 0 && in_foreground_from_handler(display_fd)) {
    write_from_handler(display_fd, bytes_of(kCancelSequence));
    write_from_handler(display_fd, bytes_of(kGiveBackDisplay));
  }
}

// The signal raised again with its default action, which it has now, takes
// effect at once.
void raise_with_default_action(int signal) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

void on_fatal_signal(int signal) {
  const int kept_errno = errno;
  give_back_from_handler();
  errno = kept_errno;
  // SA_RESETHAND gave the signal its default action on entry.
  raise_with_default_action(signal);
}

struct sigaction handler_of(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

void on_stop(int signal) {
  const int kept_errno = errno;
  give_back_from_handler();
  if (display_fd >= 0) stopped_since_drawn = 1;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal, &stop, nullptr);
  raise_with_default_action(signal);
  const struct sigaction action = handler_of(on_stop, SA_RESTART);
  sigaction(signal, &action, nullptr);
  // Going on, perhaps in the background (`bg`): the modes are the
  // program's again only in the foreground, which it waits for, stopped,
  // when it has modes to set.
  if (modes_fd >= 0 && stop_until_in_foreground(modes_fd)) {
    tcsetattr(modes_fd, TCSANOW, &changed_modes);
  }
  errno = kept_errno;
}

// SIGTTOU's default action stops the program as the terminal stops a
// background job that writes to it: false, and no stop, when the program
// was not stopped so (SIGTTOU ignored, or an orphaned process group, whose
// stops the system discards). SIGCONT is held back meanwhile, so that its
// coming shows the stop.
bool stopped_until_continued() {
  struct sigaction kept {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  if (sigaction(SIGTTOU, &stop, &kept) != 0) return false;
  if (kept.sa_handler == SIG_IGN) {
    sigaction(SIGTTOU, &kept, nullptr);
    return false;
  }
  sigset_t kept_mask;
  sigprocmask(SIG_SETMASK, nullptr, &kept_mask);
  sigset_t mask = kept_mask;
  sigaddset(&mask, SIGCONT);
  sigdelset(&mask, SIGTTOU);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  raise(SIGTTOU);
  sigset_t pending;
  sigpending(&pending);
  const bool continued = sigismember(&pending, SIGCONT) == 1;
  // The SIGCONT that came is spent here.
  struct sigaction kept_continue {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCONT, &ignore, &kept_continue);
  sigaction(SIGCONT, &kept_continue, nullptr);
  sigprocmask(SIG_SETMASK, &kept_mask, nullptr);
  sigaction(SIGTTOU, &kept, nullptr);
  return continued;
}

void remove_file_and_end(int signal) {
  // The output is in place: the run has succeeded, whatever it was doing
  // after (a message that waits for a full standard error).
  if (run_succeeded != 0) _exit(0);
  if (file_to_remove_noted != 0) unlink(file_to_remove);
  // SA_RESETHAND gave the signal its default action on entry.
  raise_with_default_action(signal);
}

void take_policy() {
  if (policy_taken) return;
  policy_taken = true;
  sigemptyset(&handled_signals);
}

void ignore(int signal, struct sigaction* kept = nullptr) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  host::sigaction(signal, &ignore, kept);
}

bool default_action(int signal) {
  struct sigaction current {};
  return host::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

void install(int signal, void (*handler)(int), int flags) {
  const struct sigaction action = handler_of(handler, flags);
  host::sigaction(signal, &action, nullptr);
}

}  // namespace

DosModeSignals::DosModeSignals() {
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  ignore(SIGINT, &kept_interrupt_);
  // A mask inherited from the parent holds none of the signals that end
  // the run or stop it back, before their ways out are taken or after.
  sigset_t ways_out;
  sigemptyset(&ways_out);
  for_each_ending_signal([&](int signal) { sigaddset(&ways_out, signal); });
  for (const int signal : kCrashSignals) sigaddset(&ways_out, signal);
  sigaddset(&ways_out, SIGTSTP);
  host::sigprocmask(SIG_UNBLOCK, &ways_out, nullptr);
}

DosModeSignals::~DosModeSignals() { host::sigaction(SIGINT, &kept_interrupt_, nullptr); }

void install_signal_exits() {
  if (exits_installed) return;
  exits_installed = true;
  take_policy();
  const auto take = [](int signal) {
    if (!default_action(signal)) return;
    install(signal, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_RESTART));
    sigaddset(&handled_signals, signal);
  };
  for_each_ending_signal(take);
  for (const int signal : kCrashSignals) take(signal);
  if (default_action(SIGTSTP)) {
    install(SIGTSTP, on_stop, SA_RESTART);
    sigaddset(&handled_signals, SIGTSTP);
  }
}

void take_linux_mode_signals() {
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
  take_policy();
  sigset_t taken;
  sigemptyset(&taken);
  const auto take = [&](int signal) {
    struct sigaction kept {};
    if (host::sigaction(signal, nullptr, &kept) != 0 || kept.sa_handler == SIG_IGN) return;
    install(signal, remove_file_and_end, static_cast<int>(SA_RESETHAND | SA_RESTART));
    sigaddset(&taken, signal);
    sigaddset(&handled_signals, signal);
  };
  take(SIGINT);
  for_each_ending_signal(take);
  // A mask inherited from the parent holds none of them back.
  host::sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

void note_file_to_remove(std::string_view path) {
  file_to_remove_noted = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t size = std::min(path.size(), sizeof file_to_remove - 1);
  std::memcpy(file_to_remove, path.data(), size);
  file_to_remove[size] = '\0';
  // The path is in place before the handler can read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file_to_remove_noted = 1;
}

void note_no_file_to_remove() { file_to_remove_noted = 0; }

void note_run_succeeded() { run_succeeded = 1; }

std::size_t write_from_handler(int fd, std::span<const unsigned char> bytes) {
  return written_from_handler(fd, bytes.size(), [&](std::size_t done) {
    return ::write(fd, bytes.data() + done, bytes.size() - done);
  });
}

std::size_t write_at_from_handler(int fd, std::span<const unsigned char> bytes,
                                  std::uint64_t offset) {
  return written_from_handler(fd, bytes.size(), [&](std::size_t done) {
    return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                    static_cast<off_t>(offset + done));
  });
}

bool in_foreground_from_handler(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground == -1 || foreground == getpgrp();
}

bool stop_until_in_foreground(int fd) {
  while (!in_foreground_from_handler(fd)) {
    if (!stopped_until_continued()) return false;
  }
  return true;
}

void note_display_drawn(int fd) { display_fd = fd; }
void note_display_given_back() {
  display_fd = -1;
  stopped_since_drawn = 0;
}

bool display_given_back_by_stop() {
  if (stopped_since_drawn == 0) return false;
  stopped_since_drawn = 0;
  return true;
}

void note_modes_changed(int fd, const termios& original, const termios& changed) {
  modes_fd = -1;
  // The modes are not volatile: without the fences the compiler may store
  // them after the fd, and a handler between the two would set modes half
  // written, or the ones noted before.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  original_modes = original;
  changed_modes = changed;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  modes_fd = fd;
}

void note_modes_given_back() { modes_fd = -1; }

void note_held_writes(void (*write_out)(void*), void* context) {
  held_write_out = nullptr;
  held_context = context;
  held_write_out = write_out;
}

void note_held_writes_gone(void* context) {
  if (held_context == context) held_write_out = nullptr;
}

SignalsHeldBack::SignalsHeldBack() {
  if (!policy_taken) return;
  holding_ = host::sigprocmask(SIG_BLOCK, &handled_signals, &kept_) == 0;
}

SignalsHeldBack::~SignalsHeldBack() {
  if (holding_) host::sigprocmask(SIG_SETMASK, &kept_, nullptr);
}

}  // namespace dirarad
