// Code page 437: the glyphs that the PC text display shows for the 256 byte
// values, the control bytes' pictures and byte 0 included.
#pragma once

#include <string>

namespace dirarad {

// The Unicode character of the glyph; byte 0 is a blank cell (U+0020).
char32_t cp437_glyph(unsigned char byte);

// Appends the glyph of byte in UTF-8.
void append_cp437_utf8(std::string& out, unsigned char byte);

// The glyph where the terminal's character set is not UTF-8: bytes 32 to
// 126 are the same in ASCII, byte 0 is a blank, and every other glyph is
// shown as '?', so that no byte reaches such a terminal as a control.
unsigned char cp437_ascii(unsigned char byte);

}  // namespace dirarad
