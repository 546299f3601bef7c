// The way back from a stop that gave the terminal back. The display draws
// itself again at its next call; a program that waits for input at the
// terminal meanwhile would leave the shell's text on the screen until the
// next key, so its wait wakes when the stop is over and has the display
// drawn first.
#pragma once

#include <functional>

namespace dirarad {

// What draws the display again when a stop has given it back (and does
// nothing otherwise); empty when there is no display to draw.
void set_repaint_after_stop(std::function<void()> repaint);

// Waits until fd has input to read, or the host cannot wait for it. A stop
// during the wait has the display drawn again once the program goes on,
// and the wait goes on after it.
void wait_for_input(int fd);

}  // namespace dirarad
