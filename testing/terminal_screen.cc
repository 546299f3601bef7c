/*
 * Plays a terminal in memory: feed takes the program's output and keeps a grid of characters, a
 * cursor, a scroll region and the current colours. Its state machine sorts the bytes into text for
 * put, control bytes for control, and sequences for escape and csi, which all act on the same
 * cursor. What these do not know goes to unknown_ instead of being dropped. Cells hold characters
 * without colours, and rows reads them back as text.
 */
#include "testing/terminal_screen.h"

#include <algorithm>
#include <cstdlib>

namespace dirarad::testing {

namespace {

constexpr unsigned char kEscape = 0x1b;
const std::string kBlank = " ";

// An empty parameter counts as 0, also after a last semicolon: "5;" gives 5 and 0, and an empty
// string gives a single 0, which makes a bare "m" a reset.
std::vector<int> numbers_in(const std::string& parameters) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', start), parameters.size());
    numbers.push_back(end == start ? 0 : std::atoi(parameters.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return numbers;
}

// Both a missing parameter and a 0 take the default, so "0;5" for H means row 1, column 5.
int number_or(const std::vector<int>& numbers, std::size_t i, int otherwise) {
  return i < numbers.size() && numbers[i] != 0 ? numbers[i] : otherwise;
}

}  // namespace

TerminalScreen::TerminalScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows), kBlank),
      bottom_(rows - 1) {}

std::string& TerminalScreen::cell(int row, int column) {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

// The state, the sequence so far and a partial character are members, so a sequence may be split
// between calls: "\x1b[1" and then ";5H" moves the cursor as one piece would.
void TerminalScreen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kEscape:
        if (byte == '[') {
          state_ = State::kCsi;
          sequence_.clear();
        } else {
          state_ = State::kText;
          escape(c);
        }
        continue;
      case State::kCsi:
        if (byte == 0x18) {  // CAN ends it
          state_ = State::kText;
        } else if (byte >= 0x40 && byte <= 0x7e) {
          state_ = State::kText;
          csi(sequence_, c);
        } else {
          sequence_ += c;
        }
        continue;
      case State::kText:
        break;
    }
    if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
      utf8_ += c;
      if (--utf8_left_ == 0) put(utf8_);
      continue;
    }
    // Anything but a continuation byte abandons an unfinished character, which is never put on the
    // screen.
    utf8_left_ = 0;
    if (byte == kEscape) {
      state_ = State::kEscape;
    } else if (byte < 0x20 || byte == 0x7f) {
      control(byte);
    } else if (byte < 0x80) {
      put(std::string(1, c));
    } else {
      utf8_ = std::string(1, c);
      // The lead byte tells how many continuation bytes follow; put gets the character whole,
      // since it takes one cell however many bytes it has.
      utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    }
  }
}

// The wrap waits for the next character. With 80 columns the 80th character leaves the cursor in
// column 79 with wrap_pending_ set; a CR then clears it, so a full line followed by CR LF moves
// down one row, not two.
void TerminalScreen::put(std::string character) {
  if (wrap_pending_) {
    column_ = 0;
    line_feed();
    wrap_pending_ = false;
  }
  cell(row_, column_) = std::move(character);
  if (column_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

// At the bottom margin the region scrolls; below it, at the last row,
// nothing moves.
void TerminalScreen::line_feed() {
  if (row_ == bottom_) {
    // Copies from the top down, so that each row is read before it is overwritten.
    for (int row = top_; row < bottom_; ++row) {
      for (int column = 0; column < columns_; ++column) cell(row, column) = cell(row + 1, column);
    }
    erase(bottom_, 0, columns_);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void TerminalScreen::control(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      wrap_pending_ = false;
      return;
    case '\n':
      line_feed();
      return;
    case 0x07:  // the bell
    case 0x18:  // CAN outside a sequence
      return;
    default:
      unknown_.push_back(std::string(1, static_cast<char>(byte)));
  }
}

void TerminalScreen::escape(char final) {
  switch (final) {
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      saved_wrap_ = wrap_pending_;
      return;
    case '8':
      row_ = saved_row_;
      column_ = saved_column_;
      wrap_pending_ = saved_wrap_;
      return;
    case 'D':
      line_feed();
      return;
    case 'E':
      column_ = 0;
      wrap_pending_ = false;
      line_feed();
      return;
    default:
      unknown_.emplace_back(1, '\x1b');
      unknown_.back() += final;
  }
}

void TerminalScreen::csi(const std::string& parameters, char final) {
  const std::vector<int> numbers = numbers_in(parameters);
  if (parameters == "?25" && (final == 'h' || final == 'l')) {
    visible_ = final == 'h';
    return;
  }
  switch (final) {
    case 'H':
      // Parameters count from 1 and the members from 0: "10;5" gives row_ 9 and column_ 4.
      // Clamping keeps the cursor inside cells_, which cell does not check.
      row_ = std::clamp(number_or(numbers, 0, 1), 1, rows_) - 1;
      column_ = std::clamp(number_or(numbers, 1, 1), 1, columns_) - 1;
      wrap_pending_ = false;
      return;
    case 'r': {
      const int top = number_or(numbers, 0, 1) - 1;
      const int bottom = std::min(number_or(numbers, 1, rows_), rows_) - 1;
      // "5;20" sets top_ to 4 and bottom_ to 19. A region of fewer than two rows leaves the old
      // one in place, but the cursor still goes home.
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
      }
      row_ = column_ = 0;
      wrap_pending_ = false;
      return;
    }
    case 'K': {
      const int mode = number_or(numbers, 0, 0);
      if (mode == 0) erase(row_, column_, columns_);
      // The cursor's own cell is erased too, hence the + 1.
      if (mode == 1) erase(row_, 0, column_ + 1);
      if (mode == 2) erase(row_, 0, columns_);
      return;
    }
    case 'm':
      select_rendition(parameters);
      return;
    case 'n':  // the cursor-position query, answered by whoever reads
      return;
    default:
      unknown_.emplace_back("\x1b[");
      unknown_.back().append(parameters);
      unknown_.back() += final;
  }
}

// The parameters the display sends; any other is noted, so that a test
// sees colours it cannot tell.
void TerminalScreen::select_rendition(const std::string& parameters) {
  // Parameters apply in order up to the first unknown one: "1;31;99" sets bold and foreground 31,
  // then notes the whole sequence. A colour of 0 stands for the default.
  for (const int p : numbers_in(parameters)) {
    if (p == 0) {
      colours_ = Colours{};
    } else if (p == 1 || p == 22) {
      colours_.bold = p == 1;
    } else if (p == 5 || p == 25) {
      colours_.blink = p == 5;
    } else if ((p >= 30 && p <= 37) || p == 39) {
      colours_.foreground = p == 39 ? 0 : p;
    } else if ((p >= 40 && p <= 47) || p == 49) {
      colours_.background = p == 49 ? 0 : p;
    } else {
      unknown_.push_back("\x1b[" + parameters + "m");
      return;
    }
  }
}

// Erases columns from up to but not including to; the cursor and a pending wrap stay as they are.
void TerminalScreen::erase(int row, int from, int to) {
  for (int column = from; column < to; ++column) cell(row, column) = kBlank;
}

// Trailing blanks are cut, so spaces written at a row's end look the same as cells never written.
// An empty row still gives an empty string, which keeps the index equal to the screen row.
std::vector<std::string> TerminalScreen::rows() const {
  std::vector<std::string> text;
  for (int row = 0; row < rows_; ++row) {
    int end = columns_;
    while (end > 0 && cells_[static_cast<std::size_t>(row * columns_ + end - 1)] == kBlank) --end;
    std::string line;
    for (int column = 0; column < end; ++column) {
      line += cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    text.push_back(line);
  }
  return text;
}

}  // namespace dirarad::testing
