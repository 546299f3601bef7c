#include "convert/tagline_list_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "convert/call_sites.h"
#include "convert/converter_door.h"
#include "convert/dos_door.h"
#include "dos/control_bytes.h"
#include "services/run_error.h"
#include "services/sequential_input.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

// Out of line, so that the copy is the library's, which is quicker for a
// run of bytes than the one the compiler would put in its place.
[[gnu::noinline]] void append(std::string& line, const unsigned char* bytes, std::size_t count) {
  line.append(reinterpret_cast<const char*>(bytes), count);
}

// The bytes of a line. They are joined to it a piece of 255 bytes at a
// time, and the join that would pass the longest text ends the run.
class LineBuilder {
 public:
  explicit LineBuilder(std::string& line) : line_(line) { line_.clear(); }

  void store(unsigned char byte) {
    line_ += static_cast<char>(byte);
    if (line_.size() % kPieceLength == 0) require_text_room(line_.size(), site::kJoinByte);
  }

  void store(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t n = std::min(count, kPieceLength - line_.size() % kPieceLength);
      append(line_, bytes, n);
      bytes += n;
      count -= n;
      if (line_.size() % kPieceLength == 0) {
        require_text_room(line_.size(), site::kJoinBytes);
      }
    }
  }

  void finish() { require_text_room(line_.size(), site::kFinishLine); }

  // The bytes that still fit in the piece being gathered.
  std::size_t room() const { return kPieceLength - line_.size() % kPieceLength; }

 private:
  std::string& line_;
};

// The ordinary bytes that follow, each one that the normal state would
// store as it is; they are taken at once.
template <typename Door>
void store_ordinary_bytes(Door& door, Channel& channel, LineBuilder& line) {
  // A device's bytes come as far as the piece being gathered goes.
  std::array<unsigned char, kPieceLength> piece;
  const auto room = [&] { return std::span(piece).first(line.room()); };
  const std::span<const unsigned char> bytes =
      take_bytes_before(door, channel, room, 0, kLineFeed, kCarriageReturn);
  line.store(bytes.data(), bytes.size());
}

// Whether byte, just delivered from a block buffer that holds more than
// one byte, and all that follow it there are ordinary text: none of them
// would end a line's text or the data.
bool ordinary_to_block_end(const Channel& channel, unsigned char byte) {
  if (channel.record_length == 1 || byte == 0 || byte == kLineFeed || byte == kCarriageReturn) {
    return false;
  }
  const unsigned char* const start = channel.buffer.data() + channel.buffer_position;
  const unsigned char* const end = channel.buffer.data() + channel.count;
  return find_first_of(start, end, 0, kLineFeed, kCarriageReturn, list_ctrl_z(channel)) == end;
}

}  // namespace

const unsigned char* take_whole_lines(const unsigned char* start, const unsigned char* end,
                                      unsigned char ctrl_z, std::span<ListLine> lines,
                                      std::size_t& taken) {
  const auto ends_text = [ctrl_z](unsigned char byte) {
    return byte == kCarriageReturn || byte == kLineFeed || byte == 0 || byte == ctrl_z;
  };
  // The bytes below 32 of the 64 from window on: every byte that ends a
  // line's text is one, and ordinary text has few others, so one look
  // serves the lines that the window holds.
  const unsigned char* window = start;
  std::uint64_t below_32 = bytes_below_32(window, end);
  const auto next_end_of_text = [&](const unsigned char* from) {
    for (; from < end; from = window + 64) {
      if (from - window >= 64) {
        window = from;
        below_32 = bytes_below_32(window, end);
      }
      for (std::uint64_t bits = below_32 >> (from - window); bits != 0; bits &= bits - 1) {
        const unsigned char* const at = from + std::countr_zero(bits);
        if (ends_text(*at)) return at;
      }
    }
    return end;
  };
  taken = 0;
  while (taken < lines.size() && end - start >= 2) {
    const unsigned char* const found = next_end_of_text(start);
    // A line too long for a text is left to the reader, which ends the run
    // where it joins the line.
    if (end - found < 2 || *found != kCarriageReturn ||
        static_cast<std::size_t>(found - start) > kLongestText) {
      break;
    }
    ListLine& line = lines[taken++];
    line.text = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(found - start)};
    line.plain = true;
    line.line_end_follows = found[1] == kLineFeed;
    start = found + (line.line_end_follows ? 2 : 1);
  }
  return start;
}

std::size_t take_lines_in_buffer(Channel& channel, std::span<ListLine> lines) {
  if (!channel.more_data) return 0;
  std::size_t taken = 0;
  const unsigned char* const next =
      take_whole_lines(channel.buffer.data() + channel.buffer_position,
                       channel.buffer.data() + channel.count, list_ctrl_z(channel), lines, taken);
  channel.buffer_position = static_cast<std::uint16_t>(next - channel.buffer.data());
  return taken;
}

template <typename Door>
void take_next_line(Door& door, std::string& room, ListLine& line) {
  Channel& channel = door.list_input();
  // (A device's buffer of one byte never holds a whole line.)
  if (channel.count - channel.buffer_position >= 2 &&
      take_lines_in_buffer(channel, {&line, 1}) == 1) {
    return;
  }

  auto byte = next_byte(door, channel);
  if (!byte) raise_run_time_error(error_number::kInputPastEndOfFile, site::kReadTagline);

  LineBuilder joined(room);
  if (ordinary_to_block_end(channel, *byte)) {
    // The line goes on into the next block: joined as the byte rules join
    // it, and, when that block holds the rest of it whole, taken as one.
    joined.store(*byte);
    joined.store(channel.buffer.data() + channel.buffer_position,
                 static_cast<std::size_t>(channel.count - channel.buffer_position));
    channel.buffer_position = channel.count;
    byte = next_byte(door, channel);
    if (byte) {
      step_back(channel);
      ListLine rest;
      if (take_lines_in_buffer(channel, {&rest, 1}) == 1) {
        joined.store(reinterpret_cast<const unsigned char*>(rest.text.data()), rest.text.size());
        joined.finish();
        line.text = room;
        line.plain = true;
        line.line_end_follows = false;
        return;
      }
      byte = next_byte(door, channel);
    }
  }
  bool after_line_feed = false;
  bool plain = true;
  for (; byte; byte = next_byte(door, channel)) {
    const unsigned char b = *byte;
    if (b == 0) {
      after_line_feed = false;
    } else if (b == kCarriageReturn && !after_line_feed) {
      // A CR LF is one line end; any other byte after the CR begins the
      // next line.
      if (const auto next = next_byte(door, channel); next && *next != kLineFeed) {
        step_back(channel);
      }
      break;
    } else {
      joined.store(b);
      after_line_feed = b == kLineFeed;
      // A CR is stored only after an LF.
      if (after_line_feed) plain = false;
    }
    if (!after_line_feed) store_ordinary_bytes(door, channel, joined);
  }
  joined.finish();
  line.text = room;
  line.plain = plain;
  line.line_end_follows = false;
}

template <typename Door>
void read_next_tagline(Door& door, std::string& tagline) {
  ListLine line;
  take_next_line(door, tagline, line);
  if (line.text.data() != tagline.data()) tagline.assign(line.text);
}

template void take_next_line(ConverterDoor&, std::string&, ListLine&);
template void take_next_line(DosDoor&, std::string&, ListLine&);
template void read_next_tagline(ConverterDoor&, std::string&);
template void read_next_tagline(DosDoor&, std::string&);

}  // namespace dirarad
