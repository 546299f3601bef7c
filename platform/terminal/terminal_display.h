// The terminal as the PC text display: cells of code page 437 characters
// shown through VT100/xterm control sequences.
//
// The renderer follows what it has sent: where the terminal's cursor
// stands, its colours and its scrolling margins, across calls, and sends
// only what changes the screen, plain text and line ends wherever the
// terminal's own behaviour gives the same cells. The margins stay round
// the region that last scrolled while the display draws. Text that DOS
// writes of its own (the NO87 line, the report, the closing prompt) is
// drawn here too, as the PC's teletype draws it from the BIOS cursor: held
// to the display's width, wrapping at once after its last column, each
// byte a glyph; the cursor is asked for before DOS's first text.
//
// The display keeps its own cells, whatever draws them (the converter's
// screen, DOS's text, the keys typed for CON). When a stop has given the
// terminal back and the shell has used it, the display draws every row
// again from them on its way back, with the cursor and the margins it had:
// at its next draw, or at once where the program waits for input at the
// terminal.
//
// On a standard output that is no terminal nothing is queried or written:
// the display is 80 columns by 25 rows with the cursor on the last row.
// On a terminal the geometry is the terminal's: 80 columns from 80 up, else
// 40; the rows are the terminal's, from 2 to 256. It is read once, at
// start-up, as the BIOS video mode is. A terminal that cannot take control
// sequences (TERM dumb, empty or unset) or that cannot hold 40 columns or
// 2 rows takes text only (text_only): nothing is queried or drawn there,
// and DOS's bytes reach it as glyphs (TextOnlyGlyphs), never as controls.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "dos/display.h"
#include "platform/terminal/display_cells.h"
#include "platform/terminal/host_output.h"
#include "platform/terminal/teletype.h"
#include "platform/terminal/terminal_query.h"
#include "platform/terminal/typed_lines.h"

namespace dirarad {

class TerminalDisplay final : public Display, private TeletypeTarget, private TypedLineScreen {
 public:
  // query_limit: how long the terminal has to answer the cursor query.
  explicit TerminalDisplay(HostOutput& output,
                           std::chrono::milliseconds query_limit = kQueryTimeLimit);
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;
  // The terminal given back as it was found, and everything on it.
  ~TerminalDisplay() override;

  VideoMode video_mode() override;
  std::optional<std::uint8_t> last_row() override;
  bool monochrome() override;
  // The first call asks the terminal, unless keys typed ahead wait there;
  // without an answer the cursor is on the last row, column 0.
  CursorState cursor() override;
  void set_cursor(std::uint8_t row, std::uint8_t column) override;
  // A start line with bit 5 set hides the cursor; any other shape shows it.
  void set_cursor_shape(CursorShape shape) override;
  // Whole rows scroll and clear: on a terminal wider than W the columns
  // beyond it go with their rows. The blanks brought in take the colours
  // of attribute.
  void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                 std::uint8_t lines, std::uint8_t attribute) override;
  // Each byte as its code page 437 glyph: in UTF-8 when the locale's
  // character set is UTF-8, else as cp437_ascii shows it.
  void store(std::uint8_t row, std::uint8_t column, std::span<const unsigned char> characters,
             std::uint8_t attribute) override;
  bool text_only() override { return kind_ == Kind::kTextOnly; }
  // Standard input is this terminal: the keys typed there for CON are
  // drawn here, at the BIOS cursor, with the screen's wrap and scroll (rows
  // 0 to R - 2 scroll; the last row is never written).
  bool draws_typed_keys() override { return draws_typed_keys_; }
  // What the display has drawn on a terminal driven by control sequences.
  const DisplayCells& cells() const { return cells_; }

 private:
  static constexpr int kDefaultRows = 25;
  static constexpr int kWideWidth = 80;
  enum class Kind {
    kNone,      // standard output is no terminal
    kTextOnly,  // a terminal for text alone
    kControl,   // a terminal driven by control sequences
  };
  struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
  };
  struct Margins {
    int top = 0;
    int bottom = 0;
    bool operator==(const Margins&) const = default;
  };

  // Every call begins so: after a stop that gave the terminal back, the
  // screen is drawn again first.
  void begin_call();
  void repaint();
  // A stop that gave the terminal back is over: it is drawn again now.
  void repaint_if_given_back();
  // The call's bytes handed to the output.
  void end_call();
  // for_text: a character is written there next, so a wrap held back at
  // the last column must not be.
  void move_to(Position position, bool for_text);
  void use_attribute(std::uint8_t attribute);
  // The glyphs of characters from position on, in the colours in use.
  void put_glyphs(Position position, std::span<const unsigned char> characters);
  void use_margins(Margins margins);
  void dos_text(std::span<const unsigned char> bytes);
  void glyph(int row, int column, unsigned char byte) override;
  void scroll_screen() override;
  void ring() override;
  Geometry typed_geometry() override;
  TypedCursor typed_start() override;
  void scroll_typed_rows() override;
  void typed_cursor(TypedCursor cursor) override;
  // The BIOS cursor moved: the terminal's cursor goes there.
  void place_bios_cursor(Position position);
  void go_back(std::uint32_t drawn);
  void note_bios_cursor();
  Margins whole_screen() const { return {0, terminal_rows_ - 1}; }

  // The bytes that show a byte's glyph on this terminal: up to three, and
  // their count last. Made once: the glyphs of a line are drawn at every
  // line the screen route shows.
  using GlyphBytes = std::array<char, 4>;

  HostOutput& output_;
  std::chrono::milliseconds query_limit_;
  Kind kind_ = Kind::kNone;
  std::array<GlyphBytes, 256> glyphs_{};
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  std::uint8_t width_ = 80;
  int rows_ = 25;
  // What takes the terminal's cursor to column 1 of the next row (scrolling
  // at the bottom margin), given how the terminal's driver treats CR and
  // LF; and whether a plain CR can be sent.
  std::string_view next_line_ = "\r\n";
  bool plain_return_ = true;

  bool draws_typed_keys_ = false;
  bool cursor_known_ = false;
  Position bios_cursor_;
  CursorShape shape_;

  // The terminal as it stands once the bytes handed over are on it, where
  // that is known: not after DOS has written, or after drawn bytes were
  // given up.
  std::optional<Position> at_;
  bool wrap_pending_ = false;  // at the last column, a character goes to the next row first
  std::optional<Margins> margins_;
  std::optional<std::uint8_t> attribute_;
  std::optional<bool> cursor_shown_;
  std::string pending_;  // what this call has put together
  DisplayCells cells_{kDefaultRows, kWideWidth};
  bool drawn_ = false;
};

}  // namespace dirarad
