#include "platform/terminal/terminal_display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/bytes_of.h"
#include "dos/control_bytes.h"
#include "platform/charset/character_set.h"
#include "platform/charset/cp437.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"
#include "platform/terminal/repaint_after_stop.h"
#include "platform/terminal/terminal_query.h"

namespace dirarad {

namespace {

constexpr int kNarrowWidth = 40;
constexpr std::size_t kMostColumns = 80;
constexpr int kFewestRows = 2;  // a scrolling region of one row and the last row
constexpr int kMostRows = 256;  // what a BIOS row number can count
constexpr std::uint8_t kColourText80 = 3;
constexpr std::uint8_t kColourText40 = 1;
constexpr std::uint8_t kDefaultAttribute = 7;
constexpr std::uint8_t kCursorOffBit = 0x20;
constexpr unsigned char kDelete = 127;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
constexpr std::string_view kNextLine =
    "\x1b"
    "E";

// The PC's colour numbers (blue 1, red 4) in the terminal's order (red 1,
// blue 4).
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// TERM names a terminal that cannot take control sequences.
bool takes_no_control_sequences() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::string_view(term) == "dumb";
}

void append_number(std::string& out, int number) { out += std::to_string(number); }

// Attribute 7 is the terminal's own colours; any other its PC colours.
std::string colours_of(std::uint8_t attribute) {
  if (attribute == kDefaultAttribute) return "\x1b[0m";
  std::string sgr = "\x1b[0;3";
  append_number(sgr, kTerminalColour[attribute & 7u]);
  sgr += ";4";
  append_number(sgr, kTerminalColour[(attribute >> 4) & 7u]);
  if ((attribute & 0x08u) != 0) sgr += ";1";
  if ((attribute & 0x80u) != 0) sgr += ";5";
  sgr += 'm';
  return sgr;
}

bool hides_cursor(CursorShape shape) { return (shape.start_line & kCursorOffBit) != 0; }

// The first byte from p on, before end, that is not its own glyph: below
// 32, or 127 and above; end when there is none.
const unsigned char* first_not_its_own_glyph(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(' ' - 1);
  const __m128i above = _mm_set1_epi8(static_cast<char>(kDelete));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, 128 to 255 are below 0.
    const __m128i own = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(own)) & 0xFFFFu;
    if (others != 0) return p + std::countr_zero(others);
    p += 16;
  }
#endif
  while (p != end && *p >= ' ' && *p < kDelete) ++p;
  return p;
}

// The BIOS cursor as the output keeps it with its marks.
std::uint32_t packed(int row, int column) {
  return static_cast<std::uint32_t>(row) << 8 | static_cast<std::uint32_t>(column);
}

}  // namespace

TerminalDisplay::TerminalDisplay(HostOutput& output, std::chrono::milliseconds query_limit)
    : output_(output), query_limit_(query_limit) {
  bios_cursor_ = {kDefaultRows - 1, 0};
  if (!output.is_terminal()) return;
  winsize size{};
  if (host::ioctl(output_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal_columns_ = size.ws_col;
    terminal_rows_ = size.ws_row;
  }
  width_ = static_cast<std::uint8_t>(terminal_columns_ >= kWideWidth ? kWideWidth : kNarrowWidth);
  rows_ = std::clamp(terminal_rows_, kFewestRows, kMostRows);
  bios_cursor_ = {rows_ - 1, 0};
  // A terminal narrower than the narrowest display could show a row of it
  // only cut off or folded, and one of a single row has no room for the
  // scrolling region beside the last row: it gets the text, as a terminal
  // that takes no control sequences does, and wraps it at its own edge.
  if (takes_no_control_sequences() || terminal_columns_ < kNarrowWidth ||
      terminal_rows_ < kFewestRows) {
    kind_ = Kind::kTextOnly;
    output_.show_as_glyphs(character_set_is_utf8());
    return;
  }
  kind_ = Kind::kControl;
  cells_ = DisplayCells(rows_, width_);
  install_signal_exits();
  const bool utf8 = character_set_is_utf8();
  for (int byte = 0; byte < 256; ++byte) {
    std::string shown;
    if (utf8) {
      append_cp437_utf8(shown, static_cast<unsigned char>(byte));
    } else {
      shown += static_cast<char>(cp437_ascii(static_cast<unsigned char>(byte)));
    }
    GlyphBytes& glyph = glyphs_[static_cast<std::size_t>(byte)];
    std::copy(shown.begin(), shown.end(), glyph.begin());
    glyph.back() = static_cast<char>(shown.size());
  }
  // The terminal's driver may turn a CR into a line feed, or drop it at
  // what it counts as column 1; then only control sequences move the
  // cursor. Where it adds a CR to each LF it hands each LF on by itself, a
  // cost at every line the screen scrolls, and the control sequence that
  // starts a row passes with the text.
  termios modes{};
  if (host::tcgetattr(output_.fd(), &modes) == 0 && (modes.c_oflag & OPOST) != 0) {
    if ((modes.c_oflag & (OCRNL | ONOCR)) != 0) plain_return_ = false;
    if ((modes.c_oflag & (OCRNL | ONOCR | ONLCR)) != 0) next_line_ = kNextLine;
  }
  // The margins found are taken to be the whole screen's; they are set
  // before the first scroll, and given back at the end.
  margins_ = whole_screen();
  struct stat input {};
  struct stat terminal {};
  draws_typed_keys_ = host::fstat(STDIN_FILENO, &input) == 0 &&
                      host::fstat(output_.fd(), &terminal) == 0 && S_ISCHR(input.st_mode) &&
                      input.st_rdev == terminal.st_rdev;
  output_.set_drawer({[this](std::span<const unsigned char> bytes) { dos_text(bytes); },
                      [this](std::uint32_t drawn) { go_back(drawn); },
                      draws_typed_keys_ ? static_cast<TypedLineScreen*>(this) : nullptr});
  note_bios_cursor();
  set_repaint_after_stop([this] { repaint_if_given_back(); });
}

TerminalDisplay::~TerminalDisplay() {
  if (kind_ == Kind::kControl) set_repaint_after_stop({});
  output_.set_drawer({});
  hand_back_keys_read_by_query(output_.fd());
  if (!drawn_) return;
  output_.draw(bytes_of(kGiveBackDisplay), true);
  output_.flush();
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
  if (kind_ == Kind::kControl && !cursor_known_) {
    cursor_known_ = true;
    if (const auto position = query_cursor_position(output_, query_limit_)) {
      bios_cursor_ = {std::clamp(position->row - 1, 0, rows_ - 1),
                      std::clamp(position->column - 1, 0, width_ - 1)};
      // At the last column a wrap may be held back: the cursor is best
      // placed anew there.
      if (position->row <= terminal_rows_ && position->column < terminal_columns_) {
        at_ = Position{position->row - 1, position->column - 1};
      }
      note_bios_cursor();
    }
  }
  return CursorState{static_cast<std::uint8_t>(bios_cursor_.row),
                     static_cast<std::uint8_t>(bios_cursor_.column), shape_};
}

void TerminalDisplay::set_cursor(std::uint8_t row, std::uint8_t column) {
  cursor_known_ = true;
  bios_cursor_ = {row, column};
  note_bios_cursor();
  if (kind_ != Kind::kControl) return;
  begin_call();
  move_to(bios_cursor_, false);
  end_call();
}

void TerminalDisplay::set_cursor_shape(CursorShape shape) {
  shape_ = shape;
  if (kind_ != Kind::kControl) return;
  begin_call();
  const bool shown = !hides_cursor(shape);
  if (cursor_shown_ != shown) pending_ += shown ? kShowCursor : kHideCursor;
  cursor_shown_ = shown;
  end_call();
}

void TerminalDisplay::scroll_up(std::uint8_t top, std::uint8_t, std::uint8_t bottom, std::uint8_t,
                                std::uint8_t lines, std::uint8_t attribute) {
  if (kind_ != Kind::kControl) return;
  const int last = std::min<int>(bottom, terminal_rows_ - 1);
  if (top > last) return;
  begin_call();
  cells_.scroll_up(top, last, lines, attribute);
  use_attribute(attribute);
  if (lines == 0 || lines > last - top) {
    for (int row = top; row <= last; ++row) {
      move_to({row, 0}, true);
      pending_ += kEraseToLineEnd;
    }
  } else {
    // Line feeds at the foot of margins round the window; the margins stay
    // for the next scroll.
    use_margins({top, last});
    if (!at_ || at_->row != last) move_to({last, 0}, false);
    for (int i = 0; i < lines; ++i) pending_ += next_line_;
    at_ = Position{last, 0};
    wrap_pending_ = false;
  }
  end_call();
}

void TerminalDisplay::store(std::uint8_t row, std::uint8_t column,
                            std::span<const unsigned char> characters, std::uint8_t attribute) {
  if (kind_ != Kind::kControl || characters.empty()) return;
  // A terminal with fewer rows than the display shows those it has.
  if (row >= terminal_rows_) return;
  begin_call();
  cells_.store(row, column, characters, attribute);
  use_attribute(attribute);
  put_glyphs({row, column}, characters);
  end_call();
}

void TerminalDisplay::put_glyphs(Position position, std::span<const unsigned char> characters) {
  move_to(position, true);
  // Bytes 32 to 126 are their own glyphs in every character set: a run of
  // them goes on at once.
  const unsigned char* byte = characters.data();
  const unsigned char* const end = byte + characters.size();
  while (byte != end) {
    const unsigned char* const run = byte;
    byte = first_not_its_own_glyph(byte, end);
    pending_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(byte - run));
    if (byte == end) break;
    const GlyphBytes& glyph = glyphs_[*byte++];
    pending_.append(glyph.data(), static_cast<std::size_t>(glyph.back()));
  }
  // The caller never runs past the display's last column, nor so past the
  // terminal's; after the terminal's last one it holds the wrap back.
  at_->column += static_cast<int>(characters.size());
  if (at_->column >= terminal_columns_) {
    at_->column = terminal_columns_ - 1;
    wrap_pending_ = true;
  }
}

void TerminalDisplay::begin_call() {
  pending_.clear();
  if (display_given_back_by_stop()) repaint();
}

// The terminal came back from a stop as it was found, and the shell has
// used it meanwhile: nothing it shows or is set to is known. Each row is
// drawn from the cells, the trailing blanks (and the columns beyond the
// display's) erased in the terminal's own colours; then the margins, the
// cursor's place and its visibility are the display's again.
void TerminalDisplay::repaint() {
  const std::optional<Margins> kept_margins = margins_;
  at_.reset();
  wrap_pending_ = false;
  margins_.reset();
  attribute_.reset();
  cursor_shown_.reset();
  use_margins(whole_screen());
  for (int row = 0; row < cells_.rows(); ++row) {
    int end = cells_.width();
    while (end > 0 && cells_.blank(row, end - 1)) --end;
    move_to({row, 0}, true);
    for (int column = 0; column < end;) {
      const std::uint8_t attribute = cells_.at(row, column).attribute;
      std::array<unsigned char, kMostColumns> run{};
      std::size_t length = 0;
      for (; column < end && cells_.at(row, column).attribute == attribute; ++column) {
        run[length++] = cells_.at(row, column).character;
      }
      use_attribute(attribute);
      put_glyphs(*at_, {run.data(), length});
    }
    use_attribute(kDefaultAttribute);
    if (!wrap_pending_) pending_ += kEraseToLineEnd;
  }
  if (kept_margins && *kept_margins != whole_screen()) use_margins(*kept_margins);
  const bool shown = !hides_cursor(shape_);
  pending_ += shown ? kShowCursor : kHideCursor;
  cursor_shown_ = shown;
  move_to(bios_cursor_, false);
}

void TerminalDisplay::repaint_if_given_back() {
  if (!display_given_back_by_stop()) return;
  pending_.clear();
  repaint();
  end_call();
  output_.flush();
}

void TerminalDisplay::end_call() {
  if (!pending_.empty() && !drawn_) {
    drawn_ = true;
    note_display_drawn(output_.terminal_fd());
  }
  output_.draw(bytes_of(pending_), at_ == bios_cursor_);
}

void TerminalDisplay::move_to(Position position, bool for_text) {
  position.row = std::clamp(position.row, 0, terminal_rows_ - 1);
  position.column = std::clamp(position.column, 0, terminal_columns_ - 1);
  if (at_ == position && !(wrap_pending_ && for_text)) return;
  if (at_ && position.column == 0 && position.row == at_->row + 1 && margins_ &&
      at_->row != margins_->bottom) {
    pending_ += next_line_;
  } else if (at_ && position.column == 0 && position.row == at_->row && plain_return_) {
    pending_ += '\r';
  } else {
    pending_ += "\x1b[";
    if (position.row > 0 || position.column > 0) append_number(pending_, position.row + 1);
    if (position.column > 0) {
      pending_ += ';';
      append_number(pending_, position.column + 1);
    }
    pending_ += 'H';
  }
  at_ = position;
  wrap_pending_ = false;
}

void TerminalDisplay::use_attribute(std::uint8_t attribute) {
  if (attribute_ == attribute) return;
  pending_ += colours_of(attribute);
  attribute_ = attribute;
}

// Setting the margins homes the cursor.
void TerminalDisplay::use_margins(Margins margins) {
  if (margins_ == margins) return;
  if (margins == whole_screen()) {
    pending_ += "\x1b[r";
  } else {
    pending_ += "\x1b[";
    append_number(pending_, margins.top + 1);
    pending_ += ';';
    append_number(pending_, margins.bottom + 1);
    pending_ += 'r';
  }
  margins_ = margins;
  at_ = Position{0, 0};
  wrap_pending_ = false;
}

// DOS's console draws at the BIOS cursor and moves it on; the terminal's
// cursor is left there, as the PC's is.
void TerminalDisplay::dos_text(std::span<const unsigned char> bytes) {
  cursor();
  const TeletypeCursor start{bios_cursor_.row, bios_cursor_.column};
  TeletypeCursor at = start;
  teletype(bytes, {width_, rows_}, at, *this);
  if (at == start) return;
  place_bios_cursor({at.row, at.column});
}

void TerminalDisplay::place_bios_cursor(Position position) {
  bios_cursor_ = position;
  note_bios_cursor();
  begin_call();
  move_to(bios_cursor_, false);
  end_call();
}

TypedLineScreen::Geometry TerminalDisplay::typed_geometry() { return {width_, rows_ - 2}; }

TypedCursor TerminalDisplay::typed_start() {
  cursor();
  return {bios_cursor_.row, bios_cursor_.column};
}

void TerminalDisplay::scroll_typed_rows() {
  scroll_up(0, 0, static_cast<std::uint8_t>(rows_ - 2), static_cast<std::uint8_t>(width_ - 1), 1,
            kDefaultAttribute);
}

// A full row keeps the cursor on its last column, as the screen route's
// text does.
void TerminalDisplay::typed_cursor(TypedCursor cursor) {
  place_bios_cursor({cursor.row, std::min(cursor.column, width_ - 1)});
}

void TerminalDisplay::glyph(int row, int column, unsigned char byte) {
  store(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), {&byte, 1},
        kDefaultAttribute);
}

void TerminalDisplay::scroll_screen() {
  scroll_up(0, 0, static_cast<std::uint8_t>(rows_ - 1), static_cast<std::uint8_t>(width_ - 1), 1,
            kDefaultAttribute);
}

// A bell draws nothing and moves nothing.
void TerminalDisplay::ring() { output_.draw({&kBell, 1}, at_ == bios_cursor_); }

// What the display drew after the mark is not on the terminal, and what
// the terminal then stands at is not followed: only the BIOS cursor of the
// mark is known.
void TerminalDisplay::go_back(std::uint32_t drawn) {
  bios_cursor_ = {static_cast<int>(drawn >> 8), static_cast<int>(drawn & 0xFFu)};
  output_.note_drawn(drawn);
  at_.reset();
  wrap_pending_ = false;
  margins_.reset();
  attribute_.reset();
  cursor_shown_.reset();
  pending_.clear();
}

void TerminalDisplay::note_bios_cursor() {
  output_.note_drawn(packed(bios_cursor_.row, bios_cursor_.column));
}

}  // namespace dirarad
