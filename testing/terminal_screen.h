// A terminal for the tests: the bytes that reach a VT100/xterm terminal,
// as it shows them. It keeps cells (one UTF-8 character each), the cursor
// with a wrap held back at the last column, the scrolling margins, the
// cursor's visibility and the colours that text takes, and understands what
// the display and DOS's text send; every other control is noted in
// unknown(), so that a test sees it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirarad::testing {

class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows);

  void feed(std::string_view bytes);

  // The rows as text, trailing blanks left out.
  std::vector<std::string> rows() const;
  // Row and column from 1.
  std::pair<int, int> cursor() const { return {row_ + 1, column_ + 1}; }
  bool cursor_visible() const { return visible_; }
  // The margins as set, from 1.
  std::pair<int, int> margins() const { return {top_ + 1, bottom_ + 1}; }
  // Whether text now takes the terminal's own colours: no colour, bold or
  // blink set since the last reset.
  bool default_colours() const { return colours_ == Colours{}; }
  // Controls not understood, each as it came.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  void put(std::string character);
  void line_feed();
  void control(unsigned char byte);
  void escape(char final);
  void csi(const std::string& parameters, char final);
  void select_rendition(const std::string& parameters);
  void erase(int row, int from, int to);
  std::string& cell(int row, int column);

  int columns_;
  int rows_;
  std::vector<std::string> cells_;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  int top_ = 0;
  int bottom_;
  bool visible_ = true;
  // The colours as SGR parameters set them: 0 is the terminal's own.
  struct Colours {
    int foreground = 0;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool operator==(const Colours&) const = default;
  } colours_;
  int saved_row_ = 0;
  int saved_column_ = 0;
  bool saved_wrap_ = false;

  enum class State { kText, kEscape, kCsi } state_ = State::kText;
  std::string sequence_;
  std::string utf8_;
  std::size_t utf8_left_ = 0;
  std::vector<std::string> unknown_;
};

}  // namespace dirarad::testing
