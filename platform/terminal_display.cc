/*
 * Turns the PC display's calls into terminal control sequences: each drawing call builds its bytes
 * in pending_, and finish_call hands them over in one write. Before that write the terminal's
 * cursor is taken back to bios_cursor_ if the call moved it, so drawing leaves no trace on the
 * cursor. The position in at_ is trusted only within one call, while the colours in attribute_
 * carry over to the next. Where the output is no terminal, the drawing calls return without
 * writing and only the cursor's position and shape are recorded.
 */
#include "platform/terminal_display.h"

#include <algorithm>
#include <array>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <sys/ioctl.h>

#include "platform/cp437.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_query.h"

namespace dirarad {

namespace {

constexpr int kNarrowWidth = 40;
constexpr int kWideWidth = 80;
constexpr int kDefaultRows = 25;
constexpr int kFewestRows = 2;  // a scrolling region of one row and the last row
constexpr int kMostRows = 256;  // what a BIOS row number can count
constexpr std::uint8_t kColourText80 = 3;
constexpr std::uint8_t kColourText40 = 1;
constexpr std::uint8_t kDefaultAttribute = 7;
constexpr std::uint8_t kCursorOffBit = 0x20;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEraseLine = "\x1b[2K";
// Split in two because D is a hex digit: in one literal it would be read as part of the escape.
constexpr std::string_view kIndex = "\x1b" "D";
constexpr std::string_view kFullScreenMargins = "\x1b[r";

// The PC's colour numbers (blue 1, red 4) in the terminal's order (red 1,
// blue 4).
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Reads the character set from the environment's locale without changing the program's own. Dashes
// are dropped and letters raised, so "utf-8" and "UTF8" both compare as "UTF8"; a locale that
// cannot be made counts as not UTF-8.
bool character_set_is_utf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  std::string letters;
  for (const char* c = nl_langinfo_l(CODESET, locale); *c != '\0'; ++c) {
    if (*c == '-') continue;
    letters += *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
  }
  freelocale(locale);
  return letters == "UTF8";
}

void append_number(std::string& out, int number) { out += std::to_string(number); }

// Attribute 7 is the terminal's own colours; any other its PC colours.
std::string colours_of(std::uint8_t attribute) {
  if (attribute == kDefaultAttribute) return "\x1b[0m";
  // The leading 0 clears bold and blink left by the attribute before. Attribute 0x1F, bright white
  // on blue, gives ESC[0;37;44;1m.
  std::string sgr = "\x1b[0;3";
  append_number(sgr, kTerminalColour[attribute & 7u]);
  sgr += ";4";
  append_number(sgr, kTerminalColour[(attribute >> 4) & 7u]);
  if ((attribute & 0x08u) != 0) sgr += ";1";
  if ((attribute & 0x80u) != 0) sgr += ";5";
  sgr += 'm';
  return sgr;
}

}  // namespace

TerminalDisplay::TerminalDisplay(HostOutput& output, std::chrono::milliseconds query_limit)
    : output_(output), query_limit_(query_limit), terminal_(output.is_terminal()) {
  bios_cursor_ = {kDefaultRows - 1, 0};
  if (!terminal_) return;
  guard_terminal();
  utf8_ = character_set_is_utf8();
  winsize size{};
  if (ioctl(output_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal_columns_ = size.ws_col;
    terminal_rows_ = size.ws_row;
  }
  width_ = static_cast<std::uint8_t>(terminal_columns_ >= kWideWidth ? kWideWidth : kNarrowWidth);
  // At most 256 rows, so that the last row's number, 255, still fits the byte that last_row and
  // cursor return.
  rows_ = std::clamp(terminal_rows_, kFewestRows, kMostRows);
  bios_cursor_ = {rows_ - 1, 0};
}

TerminalDisplay::~TerminalDisplay() {
  // A display that never finished a drawing call has nothing to give back, so no control bytes are
  // sent.
  if (!drawn_) return;
  output_.write({reinterpret_cast<const unsigned char*>(kGiveBackDisplay.data()),
                 kGiveBackDisplay.size()});
  note_display_given_back();
}

VideoMode TerminalDisplay::video_mode() {
  return VideoMode{width_ == kWideWidth ? kColourText80 : kColourText40, width_, 0};
}

std::optional<std::uint8_t> TerminalDisplay::last_row() {
  return static_cast<std::uint8_t>(rows_ - 1);
}

bool TerminalDisplay::monochrome() { return false; }

CursorState TerminalDisplay::cursor() {
  if (terminal_ && !cursor_known_) {
    // Set before the question, so a terminal that gives no answer is not asked again; the cursor
    // then stays on the last row, column 0.
    cursor_known_ = true;
    if (const auto position = query_cursor_position(output_, query_limit_)) {
      bios_cursor_ = {std::clamp(position->row - 1, 0, rows_ - 1),
                      std::clamp(position->column - 1, 0, width_ - 1)};
    }
  }
  return CursorState{static_cast<std::uint8_t>(bios_cursor_.row),
                     static_cast<std::uint8_t>(bios_cursor_.column), shape_};
}

void TerminalDisplay::set_cursor(std::uint8_t row, std::uint8_t column) {
  cursor_known_ = true;
  // Kept as given: move_to limits only its own copy to the terminal's size, so cursor() returns
  // what was set here.
  bios_cursor_ = {row, column};
  if (!terminal_) return;
  move_to(bios_cursor_);
  finish_call();
}

void TerminalDisplay::set_cursor_shape(CursorShape shape) {
  shape_ = shape;
  if (!terminal_) return;
  pending_ += (shape.start_line & kCursorOffBit) != 0 ? kHideCursor : kShowCursor;
  finish_call();
}

void TerminalDisplay::scroll_up(std::uint8_t top, std::uint8_t, std::uint8_t bottom,
                                std::uint8_t, std::uint8_t lines, std::uint8_t attribute) {
  if (!terminal_) return;
  const int last = std::min<int>(bottom, terminal_rows_ - 1);
  if (top > last) return;
  use_attribute(attribute);
  // Rows 0 to 23 scroll for 1 to 23 lines; 0, or 24 and more, clears them. A window of one row is
  // cleared for any count, so the margins below span at least two rows.
  if (lines == 0 || lines > last - top) {
    for (int row = top; row <= last; ++row) {
      move_to({row, 0});
      pending_ += kEraseLine;
    }
  } else {
    // Margins round the window, line feeds at its foot, then the margins of
    // the whole screen again. Setting margins moves the cursor.
    pending_ += "\x1b[";
    append_number(pending_, top + 1);
    pending_ += ';';
    append_number(pending_, last + 1);
    pending_ += 'r';
    at_.reset();
    move_to({last, 0});
    // An index scrolls only from the bottom margin, hence the move to last first.
    for (int i = 0; i < lines; ++i) pending_ += kIndex;
    pending_ += kFullScreenMargins;
    at_.reset();
  }
  moved_ = true;
  finish_call();
}

void TerminalDisplay::store(std::uint8_t row, std::uint8_t column,
                            std::span<const unsigned char> characters, std::uint8_t attribute) {
  if (!terminal_ || characters.empty()) return;
  // A terminal smaller than the display shows what fits.
  if (row >= terminal_rows_ || column >= terminal_columns_) return;
  use_attribute(attribute);
  move_to({row, column});
  const std::size_t shown =
      std::min(characters.size(), static_cast<std::size_t>(terminal_columns_ - column));
  for (const unsigned char byte : characters.first(shown)) {
    if (utf8_) {
      append_cp437_utf8(pending_, byte);
    } else {
      pending_ += static_cast<char>(cp437_ascii(byte));
    }
  }
  const int end = column + static_cast<int>(shown);
  // After the last column the terminal holds a wrap back: where its cursor
  // counts as standing is best not relied on.
  if (end < terminal_columns_) {
    // Counted in cells, one for each character, however many bytes its glyph took. When the text
    // ends at the BIOS cursor, finish_call then needs no move.
    at_ = Position{row, end};
  } else {
    at_.reset();
  }
  finish_call();
}

void TerminalDisplay::move_to(Position position) {
  position.row = std::clamp(position.row, 0, terminal_rows_ - 1);
  position.column = std::clamp(position.column, 0, terminal_columns_ - 1);
  moved_ = true;
  if (at_ == position) return;
  pending_ += "\x1b[";
  append_number(pending_, position.row + 1);
  pending_ += ';';
  append_number(pending_, position.column + 1);
  pending_ += 'H';
  at_ = position;
}

void TerminalDisplay::use_attribute(std::uint8_t attribute) {
  if (attribute_ == attribute) return;
  pending_ += colours_of(attribute);
  attribute_ = attribute;
}

void TerminalDisplay::finish_call() {
  if (moved_) {
    // The terminal is asked while this call's bytes still wait in pending_, so its answer is the
    // position from before the drawing.
    if (!cursor_known_) cursor();
    move_to(bios_cursor_);
  }
  output_.write({reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size()});
  pending_.clear();
  // Forgotten between calls, so the first move_to of the next call sends its position in full.
  at_.reset();
  moved_ = false;
  if (!drawn_) {
    drawn_ = true;
    note_display_drawn(output_.fd());
  }
}

}  // namespace dirarad
