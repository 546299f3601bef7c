// Lines typed at the terminal that the display is drawn on, as CON reads
// them: the program takes the keys itself (no line editing or echo of the
// terminal's own, signal keys on), stores each byte of a line and draws it
// at the screen cursor as its glyph, with the screen's wrap and scroll.
// Where the keys come as UTF-8, each character typed is taken as the code
// page 437 byte that a PC keyboard gave for it (typed_characters.h), before
// the screen and the editing keys see it. The terminal's erase key takes
// back one byte (a tab's spaces together, across rows), its kill key the
// whole line; its end-of-file key ends the input at the start of a
// line and does nothing elsewhere; Enter (LF, or CR where the terminal
// does not turn it into LF) hands over the line and CR LF, the cursor going
// to column 0 of the next row. A line holds at most kLongestTypedLine bytes:
// further keys ring the bell. Rows and columns count from 0.
#pragma once

#include <cstddef>
#include <string>
#include <termios.h>
#include <vector>

#include "platform/charset/typed_characters.h"

namespace dirarad {

inline constexpr std::size_t kLongestTypedLine = 127;

// The screen cursor. A column of width is a full row: the next character
// first moves to column 0 of the next row.
struct TypedCursor {
  int row = 0;
  int column = 0;
  bool operator==(const TypedCursor&) const = default;
};

// Where typed keys are drawn: rows 0 to last_row scroll, width columns.
class TypedLineScreen {
 public:
  struct Geometry {
    int width = 80;
    int last_row = 23;
  };
  virtual Geometry typed_geometry() = 0;
  // Where the next line begins.
  virtual TypedCursor typed_start() = 0;
  virtual void glyph(int row, int column, unsigned char byte) = 0;
  virtual void scroll_typed_rows() = 0;  // rows 0 to last_row up by one, a blank row at its foot
  virtual void ring() = 0;
  // The keys handed over so far are drawn: the cursor stands at cursor.
  virtual void typed_cursor(TypedCursor cursor) = 0;

 protected:
  ~TypedLineScreen() = default;
};

// The terminal's editing keys; a disabled one is none.
struct EditingKeys {
  int erase = -1;
  int kill = -1;
  int end_of_file = -1;
};
EditingKeys editing_keys_of(const termios& modes);

// One line at a time, key by key.
class LineEditor {
 public:
  enum class Outcome {
    kMore,  // the line goes on
    kLine,  // Enter: line() holds it
    kEnd,   // the end of the input
  };

  // utf8: the keys come as UTF-8, so that a character may be several bytes.
  LineEditor(EditingKeys keys, bool utf8) : keys_(keys), utf8_(utf8) {}

  Outcome key(unsigned char byte, TypedLineScreen& screen);
  // The line that Enter ended, with CR LF; it is given up.
  std::string take_line();

 private:
  // A byte of the line, or an editing key when typed_as_key.
  Outcome typed(unsigned char byte, bool typed_as_key, TypedLineScreen& screen);
  void begin(TypedLineScreen& screen);
  void store(unsigned char byte, TypedLineScreen& screen);
  void put(unsigned char byte, TypedLineScreen& screen);
  void new_row(TypedLineScreen& screen);
  // The bytes from index on blanked and taken back.
  void take_back(std::size_t index, TypedLineScreen& screen);

  EditingKeys keys_;
  bool utf8_;
  TypedUtf8 characters_typed_;
  bool started_ = false;
  TypedLineScreen::Geometry geometry_;
  TypedCursor cursor_;
  std::string line_;
  // Where the cursor stood before each byte of the line was drawn.
  std::vector<TypedCursor> drawn_from_;
};

// The terminal of fd set to hand each key over as it is typed, without
// echo, signal keys on; its own modes are kept (and given back by a fatal
// signal, set again by a stop). No change when it already is. False when
// it cannot be set.
bool take_typed_keys(int fd);
// The terminal's own modes, when take_typed_keys set others: they are given
// back, for the end of the input, the closing prompt's key wait and the
// end of the program.
void give_back_typed_keys();
// The editing keys of the terminal's own modes.
EditingKeys typed_editing_keys();

}  // namespace dirarad
