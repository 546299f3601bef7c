#include "services/list_bytes_seen.h"

#include "dos/byte_scan.h"
#include "dos/control_bytes.h"

namespace dirarad {

namespace {

// The continuation bytes that a lead byte asks for, and the range of the
// first of them: the ranges leave out the overlong forms, the surrogates
// and everything above U+10FFFF.
Utf8State lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {kNotUtf8, 0, 0};
}

// Each LF of the bytes against the byte before it, the first against the
// last byte of the bytes before.
void see_line_feeds(ListBytesSeen& seen, std::span<const unsigned char> bytes,
                    const LoneLook& look) {
  if (seen.bare_line_feed || bytes.empty()) return;
  if ((bytes.front() == kLineFeed && !seen.after_carriage_return) || look.lone) {
    seen.bare_line_feed = true;
    return;
  }
  seen.after_carriage_return = bytes.back() == kCarriageReturn;
}

}  // namespace

Utf8State see_utf8(Utf8State state, const unsigned char* p, const unsigned char* end) {
  while (p != end && state.pending != kNotUtf8) {
    if (state.pending == 0) {
      // Plain ASCII between sequences, nearly all of a list, passes a word
      // at a time.
      p = find_first_non_ascii(p, end);
      if (p == end) break;
      const bool multi_byte = state.multi_byte;
      state = lead_of(*p++);
      state.multi_byte = multi_byte;
    } else if (const unsigned char byte = *p++; byte < state.next_low || byte > state.next_high) {
      state.pending = kNotUtf8;
    } else {
      state.next_low = 0x80;
      state.next_high = 0xBF;
      if (--state.pending == 0) state.multi_byte = true;
    }
  }
  return state;
}

void see_block(ListBytesSeen& seen, std::span<const unsigned char> bytes) {
  const unsigned char* const end = bytes.data() + bytes.size();
  const LoneLook look = look_for_lone(bytes.data(), end, kLineFeed, kCarriageReturn);
  see_line_feeds(seen, bytes, look);
  Utf8State& utf8 = seen.utf8;
  if (utf8.pending == kNotUtf8) return;
  if (utf8.pending == 0 && look.ascii) return;
  utf8 = see_utf8(utf8, bytes.data(), end);
}

bool bare_line_feeds(const ListBytesSeen& seen) { return seen.bare_line_feed; }

bool looks_like_utf8(const ListBytesSeen& seen) {
  return seen.utf8.pending == 0 && seen.utf8.multi_byte;
}

}  // namespace dirarad
