// The screen route of the console: text stored straight into the display,
// with the PC's wrap, scroll and control-byte rules. Row R, the last screen
// row, is never written, scrolled or cleared.
#pragma once

#include <string_view>

namespace dirarad {

struct Run;

// The bytes of a text at the screen cursor.
void screen_write(Run& run, std::string_view text);

// Column 1 of the next row; on the region's last row the region scrolls up.
void screen_new_line(Run& run);

// The display taken over and its cursor placed at the screen cursor.
void screen_cursor_to_display(Run& run);

}  // namespace dirarad
