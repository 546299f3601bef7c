// The program's signals: the one place that sets a disposition or the
// signal mask, so that no signal meets a handler that the rest of the
// program does not know of. Each mode takes its own policy here.
//
// The DOS mode: SIGPIPE and SIGXFSZ ignored, Ctrl-C ignored for the run,
// and, once the run has touched the terminal, its ways out by a signal.
// What the program holds on its way to the host (gathered file writes,
// held terminal output) and what it has changed on the terminal are kept
// where a signal's handler can reach them: a fatal signal such as SIGTERM
// or SIGHUP first writes the held bytes out, then gives the terminal back
// and ends the program as the signal would have; a stop (SIGTSTP) does the
// same and stops instead. A vanished terminal is tolerated: what cannot be
// given back any more is simply not.
//
// The Linux mode: SIGPIPE and SIGXFSZ ignored, and each signal that ends
// its run first removes the file that the run noted to be removed; once
// the run has succeeded, such a signal ends it at once with exit status 0.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <termios.h>

namespace dirarad {

// After the display has drawn: the cursor shown, the scrolling margins
// reset (the cursor saved around it, since resetting them homes it) and
// the terminal's default colours.
inline constexpr std::string_view kGiveBackDisplay =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m"
    "\x1b[?25h";

// The DOS mode's dispositions while it lives: SIGPIPE and SIGXFSZ
// ignored, so that a write to a closed pipe loses its text and a file-size
// limit is a full disk; Ctrl-C (SIGINT) ignored from the run's start-up to
// its end, and then as it was; and every signal that ends the run or stops
// it (below) unblocked, whatever mask the run inherited.
class DosModeSignals {
 public:
  DosModeSignals();
  DosModeSignals(const DosModeSignals&) = delete;
  DosModeSignals& operator=(const DosModeSignals&) = delete;
  ~DosModeSignals();

  // Whether the program was started with Ctrl-C ignored.
  bool interrupt_inherited_ignored() const { return kept_interrupt_.sa_handler == SIG_IGN; }

 private:
  struct sigaction kept_interrupt_ {};
};

// The DOS mode's ways out by a signal, taken when the run first touches
// the terminal. Installs, once, a handler for each signal that would end
// the program and that is not ignored (SIGHUP, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT,
// the real-time signals, and the crashes SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP and SIGSYS): it writes out what is held, gives
// the terminal back and then ends the program as the signal would have. A
// stop is handled the same way, except that the program stops instead,
// and on going on takes the terminal's modes again.
void install_signal_exits();

// The display has drawn on the terminal at fd; until it is given back, a
// fatal signal or a stop writes kGiveBackDisplay there.
void note_display_drawn(int fd);
void note_display_given_back();

// Whether a stop has given the display back since the last call: the
// terminal then has the margins, colours and cursor it had when found, and
// its cursor may stand anywhere.
bool display_given_back_by_stop();

// The terminal modes of fd are changed from original to changed; until
// they are given back a fatal signal or a stop sets original again (and a
// stopped program that goes on, changed).
void note_modes_changed(int fd, const termios& original, const termios& changed);
void note_modes_given_back();

// Writes gathered on their way to the host: a fatal signal or a stop has
// them made before it gives the terminal back. write_out runs in the
// signal's handler, so it makes only async-signal-safe calls: the two
// below, which call the C library itself.
void note_held_writes(void (*write_out)(void* context), void* context);
void note_held_writes_gone(void* context);

// From a signal's handler: bytes written to fd (at offset), as far as the
// host takes them; the count written. A terminal written through a
// non-blocking descriptor is waited for while it takes bytes, never once it
// has stalled (Ctrl-S, a reader that stopped).
std::size_t write_from_handler(int fd, std::span<const unsigned char> bytes);
std::size_t write_at_from_handler(int fd, std::span<const unsigned char> bytes,
                                  std::uint64_t offset);

// From a signal's handler: whether the program may touch the terminal of
// fd, being in its foreground process group (or it is not the program's
// controlling terminal). A program in the background writes nothing there
// and sets no mode: the terminal was given back when it was stopped.
bool in_foreground_from_handler(int fd);

// Before the program draws, sets a mode or reads a key at the terminal of
// fd: while it is not in the terminal's foreground, it stops itself, as the
// terminal stops a background job that touches it, until it is continued
// there. Whether it may touch the terminal now: false where it cannot be
// stopped so (SIGTTOU ignored, an orphaned process group). Safe in a
// signal's handler.
bool stop_until_in_foreground(int fd);

// The Linux mode's dispositions, for the rest of the run, taken before
// any other step sets one: SIGPIPE and SIGXFSZ ignored, so that a closed
// pipe and a file-size limit are failed writes; SIGHUP, SIGINT (Ctrl-C),
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals, each unless
// the run inherited it as ignored, remove the file noted below and then
// end the run by that signal, and are unblocked whatever mask the run
// inherited. The crash signals keep their default action.
void take_linux_mode_signals();

// The file that a signal ending a Linux-mode run removes first, a path of
// at most PATH_MAX bytes; and then none. Noted with the signals held back
// (below), together with the step that makes the file or takes it away, so
// that no signal comes between the two.
void note_file_to_remove(std::string_view path);
void note_no_file_to_remove();

// The Linux mode's output is in place: from now on a signal that would end
// the run ends it at once with exit status 0, as the run has succeeded. A
// rename that puts the output in place is made and noted with the signals
// held back around both, so that no signal comes between the two.
void note_run_succeeded();

// While it lives, the signals that the program handles wait: a write of
// held bytes is then never cut by a handler that would make it again, and
// a file to remove is never made or taken away unseen by the handler.
// Nothing is held back before a policy has installed its handlers.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  ~SignalsHeldBack();

 private:
  sigset_t kept_;
  bool holding_ = false;
};

}  // namespace dirarad
