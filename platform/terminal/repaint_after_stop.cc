#include "platform/terminal/repaint_after_stop.h"

#include <cerrno>
#include <poll.h>
#include <utility>

#include "platform/host/host_io.h"

namespace dirarad {

namespace {

std::function<void()> repaint_display;

}  // namespace

void set_repaint_after_stop(std::function<void()> repaint) { repaint_display = std::move(repaint); }

void wait_for_input(int fd) {
  for (;;) {
    if (repaint_display) repaint_display();
    pollfd ready{fd, POLLIN, 0};
    // A stop's handler cuts the wait short: the display may need drawing.
    if (host::poll_until_signal(&ready, 1, -1) != -1 || errno != EINTR) return;
  }
}

}  // namespace dirarad
