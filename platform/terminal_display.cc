// Interim: the geometry of a display that is not a terminal; the renderer
// arrives with the screen route's terminal work.
#include "platform/terminal_display.h"

#include <unistd.h>

#include "platform/terminal_keys.h"

namespace dirarad {

TerminalDisplay::TerminalDisplay(HostOutput& output) : output_(output) {}
TerminalDisplay::~TerminalDisplay() = default;
VideoMode TerminalDisplay::video_mode() { return VideoMode{}; }
std::optional<std::uint8_t> TerminalDisplay::last_row() { return 24; }
bool TerminalDisplay::monochrome() { return false; }
CursorState TerminalDisplay::cursor() { return CursorState{24, 0, {}}; }
void TerminalDisplay::set_cursor(std::uint8_t, std::uint8_t) {}
void TerminalDisplay::set_cursor_shape(CursorShape) {}
void TerminalDisplay::scroll_up(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                std::uint8_t, std::uint8_t) {}
void TerminalDisplay::store(std::uint8_t, std::uint8_t, std::span<const unsigned char> c,
                            std::uint8_t) {
  output_.write(c);
}

void wait_for_key(int fd) {
  unsigned char key = 0;
  (void)::read(fd, &key, 1);
}

}  // namespace dirarad
