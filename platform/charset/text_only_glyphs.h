// DOS's own bytes as a terminal that takes text only is given them: no byte
// that a file, an argument or the environment brings reaches it as a
// control. A CR, an LF or a CR LF is one line end, CR LF, as the stream
// route writes it; byte 0 is nothing; BEL, tab and form feed are
// themselves; every other byte, ESC and 128 to 255 among them, is its code
// page 437 glyph: in UTF-8 when the locale's character set is UTF-8, else
// as cp437_ascii shows it.
#pragma once

#include <span>
#include <string>

namespace dirarad {

class TextOnlyGlyphs {
 public:
  explicit TextOnlyGlyphs(bool utf8) : utf8_(utf8) {}

  // Appends to out what the terminal is given for bytes, which go on from
  // the bytes of the call before: the LF of a CR LF may come in a call of
  // its own.
  void append(std::string& out, std::span<const unsigned char> bytes);

  // Whether bytes reach the terminal as they are (printable ASCII, BEL,
  // tab, form feed, each CR with its LF after it), as a line of plain text
  // does: then they are taken as append would take them.
  bool unchanged(std::span<const unsigned char> bytes);

 private:
  bool utf8_;
  bool after_return_ = false;  // the last byte was a CR, already written as CR LF
};

}  // namespace dirarad
