// What the bytes that sequential input delivered held, the tagline list's:
// an LF that no CR came just before, and whether they read as UTF-8. A list made on Linux shows
// by these, and its user is told so once the run is over.
//
// The bytes are looked at a block at a time, in the order they were
// delivered: a block once all of it has been, as it is refilled, and the
// part delivered of the last one as the channel is closed. So the look
// costs nearly nothing beside the reader, and sees exactly the bytes it
// consumed: none after a Ctrl-Z, none it left unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dos/byte_scan.h"
#include "services/string_memory.h"

namespace dirarad {

// The longest run that is looked at in line.
inline constexpr std::size_t kPieceOfALine = kTextPiece;

// Continuation bytes pending once the bytes cannot be UTF-8 any more.
inline constexpr std::uint8_t kNotUtf8 = 0xFF;

// How far UTF-8 holds: the continuation bytes that the sequence in progress
// still needs (or kNotUtf8), and the range that the next one must fall in.
struct Utf8State {
  std::uint8_t pending = 0;
  unsigned char next_low = 0x80;
  unsigned char next_high = 0xBF;
  // A sequence of two bytes or more has been whole.
  bool multi_byte = false;
};

struct ListBytesSeen {
  // An LF that was not the second byte of a CR LF: the reader put it into a
  // tagline. (The first LF that a tagline holds has no CR just before it,
  // since a CR after an LF is text only when that LF is.)
  bool bare_line_feed = false;
  // The last byte looked at was a CR, for an LF that comes next.
  bool after_carriage_return = false;
  Utf8State utf8;
};

// The next bytes delivered: a whole block of a file.
void see_block(ListBytesSeen& seen, std::span<const unsigned char> bytes);

// The state after bytes that are not plain ASCII between whole sequences.
Utf8State see_utf8(Utf8State state, const unsigned char* p, const unsigned char* end);

// The next bytes delivered. A device's bytes come one at a time or as the
// short run of a line; they are looked at here and now while there is
// nothing more to learn from them than that they are plain ASCII.
inline void see_bytes(ListBytesSeen& seen, std::span<const unsigned char> bytes) {
  if (bytes.size() != 1) {
    if (bytes.size() > kPieceOfALine || !seen.bare_line_feed || seen.utf8.pending != 0 ||
        !all_ascii(bytes.data(), bytes.data() + bytes.size())) {
      see_block(seen, bytes);
    }
    return;
  }
  const unsigned char byte = bytes.front();
  if (byte == '\n' && !seen.after_carriage_return) seen.bare_line_feed = true;
  seen.after_carriage_return = byte == '\r';
  const std::uint8_t pending = seen.utf8.pending;
  if (pending == 0 ? byte >= 0x80 : pending != kNotUtf8) {
    seen.utf8 = see_utf8(seen.utf8, &byte, &byte + 1);
  }
}

// An LF among the bytes that was not the second byte of a CR LF: a line
// ended the Linux way, with all of a CR LF list or only a line added to one.
bool bare_line_feeds(const ListBytesSeen& seen);

// Well-formed UTF-8 throughout, the last sequence whole, with at least one
// sequence of two bytes or more.
bool looks_like_utf8(const ListBytesSeen& seen);

}  // namespace dirarad
