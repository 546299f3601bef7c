// The tagline list: a plain text file, one tagline a line. Lines end at a CR
// or a CR LF; an LF elsewhere is text; byte 0 is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/control_bytes.h"
#include "services/channels.h"
#include "services/string_memory.h"

namespace dirarad {

// Bytes of a line gathered before they are joined to it.
inline constexpr std::size_t kPieceLength = kTextPiece;

// A line as the reader hands it over, without its line end: its bytes
// where they stand, in the channel's block buffer or in the room they were
// joined in, until the channel is next read.
struct ListLine {
  std::string_view text;
  // No byte 0, CR or LF among them (byte 0 is never delivered).
  bool plain = false;
  // The CR LF that ended the line stands right after them.
  bool line_end_follows = false;
};

// The lines, one after another and as many as lines holds, that end
// before end at a CR whose next byte is there too, with no byte 0, LF or
// ctrl_z before it, and that a text can hold: handed back where they
// stand, each line end stepped over, as take_next_line would take them;
// how many in taken. The first line of any other kind, and all after it,
// are left: where it begins.
const unsigned char* take_whole_lines(const unsigned char* start, const unsigned char* end,
                                      unsigned char ctrl_z, std::span<ListLine> lines,
                                      std::size_t& taken);

// What ends a list's data on the channel: a Ctrl-Z on a file; on a
// character device, where a Ctrl-Z is an ordinary byte, a CR stands in
// for it, which ends a line's text anyway.
inline unsigned char list_ctrl_z(const Channel& channel) {
  return channel.character_device ? kCarriageReturn : kCtrlZ;
}

// take_whole_lines on the channel's block buffer from its position on,
// which moves past them.
std::size_t take_lines_in_buffer(Channel& channel, std::span<ListLine> lines);

// The next line of the door's list, into line. A line that the block
// buffer holds whole, with the byte after its CR, stays there; any other is
// joined in room (what it held is replaced; its room is used again). The
// end-of-file test has just answered false; reading past the end raises 62.
// (Filled in place: a copy of it through the stack would stall each line.)
// Door: see convert/converter_door.h.
template <typename Door>
void take_next_line(Door& door, std::string& room, ListLine& line);

// The next line of the door's list, without its line end, into tagline.
template <typename Door>
void read_next_tagline(Door& door, std::string& tagline);

}  // namespace dirarad
