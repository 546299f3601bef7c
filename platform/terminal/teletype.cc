/*
 * Walks the bytes once, moving the caller's cursor and telling the target what to draw; wraps and
 * line feeds share one step, so both scroll alike.
 */
#include "platform/terminal/teletype.h"
#include "dos/control_bytes.h"

namespace dirarad {

namespace {

void line_feed(TeletypeScreen screen, TeletypeCursor& cursor, TeletypeTarget& target) {
  // A cursor already below the last row scrolls too, and its row is left as it is.
  if (cursor.row + 1 >= screen.rows) {
    target.scroll_screen();
  } else {
    ++cursor.row;
  }
}

void put_glyph(unsigned char byte, TeletypeScreen screen, TeletypeCursor& cursor,
               TeletypeTarget& target) {
  target.glyph(cursor.row, cursor.column, byte);
  if (++cursor.column < screen.width) return;
  cursor.column = 0;
  line_feed(screen, cursor, target);
}

}  // namespace

void teletype(std::span<const unsigned char> bytes, TeletypeScreen screen, TeletypeCursor& cursor,
              TeletypeTarget& target) {
  for (const unsigned char byte : bytes) {
    switch (byte) {
      case kBell:
        target.ring();
        break;
      case kBackspace:
        if (cursor.column > 0) --cursor.column;
        break;
      case kTab:
        // The test follows the drawing, so a tab at column 8 still draws eight spaces, one at
        // column 5 three; a wrap to column 0 also ends it.
        do {
          put_glyph(' ', screen, cursor, target);
        } while (cursor.column % kTabStop != 0);
        break;
      case kLineFeed:
        line_feed(screen, cursor, target);
        break;
      case kCarriageReturn:
        cursor.column = 0;
        break;
      default:
        put_glyph(byte, screen, cursor, target);
        break;
    }
  }
}

}  // namespace dirarad
