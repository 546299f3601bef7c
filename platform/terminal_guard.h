// What the program has changed on the terminal, kept where a signal
// handler can reach it, so that the terminal is given back on every way out:
// at the normal end, after an error, and when a fatal signal such as SIGTERM
// or SIGHUP ends the program. A vanished terminal is tolerated: what cannot
// be given back any more is simply not.
#pragma once

#include <string_view>
#include <termios.h>

namespace dirarad {

// After the display has drawn: the cursor shown, the scrolling margins
// reset (the cursor saved around it, since resetting them homes it) and
// the terminal's default colours.
inline constexpr std::string_view kGiveBackDisplay = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[0m"
                                                     "\x1b[?25h";

// Installs, once, a handler for each signal that would end the program and
// that is not ignored: it gives the terminal back and then ends the program
// as the signal would have.
void guard_terminal();

// The display has drawn on the terminal at fd; until it is given back, a
// fatal signal writes kGiveBackDisplay there.
void note_display_drawn(int fd);
void note_display_given_back();

// The terminal modes of fd differ from original; until they are given back
// a fatal signal sets original again.
void note_modes_changed(int fd, const termios& original);
void note_modes_given_back();

}  // namespace dirarad
