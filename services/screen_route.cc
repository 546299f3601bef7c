/*
 * Stores text in the display at a one-based row and column kept in the Console, with wrapping,
 * scrolling and cursor control bytes. screen_write sends plain text that fits on the line through
 * one store, and other text byte by byte through control_or_character. The display must be taken
 * over before a cell is stored or the position moves. The helpers in between change just the
 * Console's position and the cells; the display's own cursor is placed once, at the end of a call.
 */
#include "services/screen_route.h"

#include <cstdint>

#include "dos/byte_scan.h"
#include "dos/control_bytes.h"
#include "services/console.h"
#include "services/run.h"

namespace dirarad {

namespace {

constexpr unsigned char kHome = 11;
constexpr unsigned char kCursorRight = 28;
constexpr unsigned char kCursorLeft = 29;
constexpr unsigned char kCursorUp = 30;
constexpr unsigned char kCursorDown = 31;
// Cursor shape start line with bit 5 set: no cursor is shown.
constexpr CursorShape kHiddenCursor{0x27, 0x07};

// The screen's last row stays outside the region: with 25 rows the region ends at row 24, which is
// 23 for the display.
int region_last_row(const Console& console) { return console.rows - 1; }

std::uint8_t bios(int one_based) { return static_cast<std::uint8_t>(one_based - 1); }

// The first character stored or cursor moved takes the display over: the
// scroll left pending by start-up is made and the cursor is hidden.
void take_over(Run& run) {
  Console& console = run.console;
  if (console.taken_over) return;
  // Set first, so the pending scroll and the hiding of the cursor happen once in a run of calls.
  console.taken_over = true;
  if (console.scroll_pending) {
    console.scroll_pending = false;
    run.display.scroll_up(0, 0, bios(region_last_row(console)), bios(console.width), 1,
                          kTextAttribute);
  }
  run.display.set_cursor_shape(kHiddenCursor);
}

// The BIOS keeps the cursor of the page where the screen cursor is; a full
// line keeps it on the line's last column.
void sync_cursor(Run& run) {
  const Console& console = run.console;
  // After a full line of 80 the column is 81, and the cursor is shown on column 80.
  const int column = console.column > console.width ? console.width : console.column;
  run.display.set_cursor(bios(console.row), bios(column));
}

void scroll_region(Run& run) {
  const Console& console = run.console;
  run.display.scroll_up(0, 0, bios(region_last_row(console)), bios(console.width), 1,
                        kTextAttribute);
}

void new_line(Run& run) {
  Console& console = run.console;
  console.column = 1;
  // On the region's last row the text moves up and the row number stays.
  if (console.row >= region_last_row(console)) {
    scroll_region(run);
  } else {
    ++console.row;
  }
}

void put_character(Run& run, unsigned char byte) {
  Console& console = run.console;
  // The wrap waits for the next character, so a line filled exactly to the width does not scroll
  // yet.
  if (console.column > console.width) new_line(run);
  run.display.store(bios(console.row), bios(console.column), {&byte, 1}, kTextAttribute);
  ++console.column;
}

void control_or_character(Run& run, unsigned char byte) {
  Console& console = run.console;
  switch (byte) {
    case kTab:
      // At least one space is stored, even when the column is already at a tab stop.
      do {
        put_character(run, ' ');
      } while ((console.column - 1) % kTabStop != 0);
      return;
    case kLineFeed:
    // Either byte ends the line by itself, so a carriage return followed by a line feed moves down
    // two rows.
    case kCarriageReturn:
      new_line(run);
      return;
    case kHome:
      console.row = 1;
      console.column = 1;
      return;
    case kFormFeed:
      run.display.scroll_up(0, 0, bios(region_last_row(console)), bios(console.width), 0,
                            kTextAttribute);
      console.row = 1;
      console.column = 1;
      return;
    case kCursorRight:
      // Also true for the column past the width that a full line leaves; on the region's last row
      // the cursor stays put and nothing scrolls.
      if (console.column >= console.width) {
        if (console.row < region_last_row(console)) {
          ++console.row;
          console.column = 1;
        }
      } else {
        ++console.column;
      }
      return;
    case kCursorLeft:
      if (console.column == 1) {
        if (console.row > 1) {
          --console.row;
          console.column = console.width;
        }
      } else {
        --console.column;
      }
      return;
    case kCursorUp:
      if (console.row > 1) --console.row;
      return;
    case kCursorDown:
      if (console.row < region_last_row(console)) ++console.row;
      return;
    default:
      put_character(run, byte);
      return;
  }
}

// A text with no byte below 32 that ends within the line is stored in one
// pass; the display is the same as byte by byte.
bool fits_in_one_pass(const Console& console, std::string_view text) {
  // At column 71 of 80, ten bytes fit (70 + 10) and eleven do not; after a full line not even one
  // fits, so the byte path makes the wrap.
  if (console.column - 1 + static_cast<long>(text.size()) > console.width) return false;
  const auto* const end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
  for (const auto* p = reinterpret_cast<const unsigned char*>(text.data()); p < end; p += 64) {
    if (bytes_below_32(p, end) != 0) return false;
  }
  return true;
}

}  // namespace

void screen_write(Run& run, std::string_view text) {
  if (text.empty()) return;
  Console& console = run.console;
  if (fits_in_one_pass(console, text)) {
    // Must come before the store, or the pending scroll would move the new text up.
    take_over(run);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    run.display.store(bios(console.row), bios(console.column), {bytes, text.size()},
                      kTextAttribute);
    console.column += static_cast<int>(text.size());
    sync_cursor(run);
    return;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A bell stores nothing and moves nothing, so it does not take the display over.
    if (byte == kBell) {
      run.dos.direct_console_output(kBell);
      continue;
    }
    take_over(run);
    control_or_character(run, byte);
  }
  // A text of bells alone may leave the display not yet taken over, and then its cursor is left as
  // it was.
  if (console.taken_over) sync_cursor(run);
}

void screen_new_line(Run& run) {
  take_over(run);
  new_line(run);
  sync_cursor(run);
}

void screen_cursor_to_display(Run& run) {
  take_over(run);
  sync_cursor(run);
}

}  // namespace dirarad
