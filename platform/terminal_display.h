// The terminal as the PC text display: cells of code page 437 characters
// shown through VT100/xterm control sequences.
#pragma once

#include "platform/display.h"
#include "platform/host_output.h"

namespace dirarad {

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(HostOutput& output);
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;
  ~TerminalDisplay() override;  // the terminal given back as it was found

  VideoMode video_mode() override;
  std::optional<std::uint8_t> last_row() override;
  bool monochrome() override;
  CursorState cursor() override;
  void set_cursor(std::uint8_t row, std::uint8_t column) override;
  void set_cursor_shape(CursorShape shape) override;
  void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                 std::uint8_t lines, std::uint8_t attribute) override;
  void store(std::uint8_t row, std::uint8_t column, std::span<const unsigned char> characters,
             std::uint8_t attribute) override;

 private:
  HostOutput& output_;
};

}  // namespace dirarad
