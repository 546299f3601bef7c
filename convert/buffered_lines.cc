#include "convert/buffered_lines.h"

#include <string_view>

#include "convert/call_sites.h"
#include "convert/dos_door.h"
#include "dos/byte_scan.h"
#include "dos/control_bytes.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/sequential_input.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

// The bytes ahead of the channel as one window: its buffered bytes, then
// those read ahead; an index into it counts from the first buffered
// byte.
struct Window {
  const BytesAhead& ahead;
  const unsigned char* buffered() const { return ahead.buffered.data(); }
  const unsigned char* buffered_end() const { return buffered() + ahead.buffered.size(); }
  const unsigned char* read_ahead() const { return ahead.read_ahead.data(); }
  const unsigned char* read_ahead_end() const { return read_ahead() + ahead.read_ahead.size(); }
  std::size_t index_in_buffer(const unsigned char* at) const {
    return static_cast<std::size_t>(at - buffered());
  }
  std::size_t index_read_ahead(const unsigned char* at) const {
    return ahead.buffered.size() + static_cast<std::size_t>(at - read_ahead());
  }
  unsigned char at(std::size_t index) const {
    return index < ahead.buffered.size() ? ahead.buffered[index]
                                         : ahead.read_ahead[index - ahead.buffered.size()];
  }
  // The bytes read ahead that the reads up to index, and the byte there,
  // take: whole reads.
  std::size_t read_through(std::size_t index) const {
    const std::size_t needed = index + 1;
    if (needed <= ahead.buffered.size()) return 0;
    const std::size_t beyond = needed - ahead.buffered.size();
    return (beyond + ahead.read_size - 1) / ahead.read_size * ahead.read_size;
  }
};

ListLine plain_line(std::string_view text) {
  ListLine line;
  line.text = text;
  line.plain = true;
  return line;
}

std::string_view text_between(const unsigned char* start, const unsigned char* end) {
  return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start)};
}

// The plain lines ahead into lines.taken, and the index of each one's CR:
// how many. Those that the buffer holds whole, then the one that it and
// what was read ahead hold together (joined in room), then those read
// ahead whole.
std::size_t find_lines(const Window& bytes, unsigned char ctrl_z, BufferedLines& lines,
                       std::string& room) {
  const std::span<ListLine> taken(lines.taken);
  std::size_t count = 0;
  const auto note_carriage_returns = [&](std::size_t from, bool read_ahead) {
    for (std::size_t i = from; i < count; ++i) {
      const auto* const cr =
          reinterpret_cast<const unsigned char*>(taken[i].text.data() + taken[i].text.size());
      lines.carriage_returns[i] =
          read_ahead ? bytes.index_read_ahead(cr) : bytes.index_in_buffer(cr);
    }
  };
  const unsigned char* const rest =
      take_whole_lines(bytes.buffered(), bytes.buffered_end(), ctrl_z, taken, count);
  note_carriage_returns(0, false);
  if (count == taken.size()) return count;

  // Where the lines read ahead begin, when they go on there.
  const unsigned char* next = nullptr;
  const unsigned char* const stop =
      find_first_of(rest, bytes.buffered_end(), kCarriageReturn, kLineFeed, 0, ctrl_z);
  if (stop != bytes.buffered_end()) {
    // A CR as the buffer's last byte, its next byte read ahead: any other
    // byte that ends a line's text ends the batch.
    if (*stop != kCarriageReturn || bytes.read_ahead() == bytes.read_ahead_end()) return count;
    taken[count] = plain_line(text_between(rest, stop));
    lines.carriage_returns[count++] = bytes.index_in_buffer(stop);
    next = bytes.read_ahead() + (bytes.read_ahead()[0] == kLineFeed ? 1 : 0);
  } else if (rest == bytes.buffered_end()) {
    next = bytes.read_ahead();
  } else {
    const unsigned char* const cr = find_first_of(bytes.read_ahead(), bytes.read_ahead_end(),
                                                  kCarriageReturn, kLineFeed, 0, ctrl_z);
    const auto length =
        static_cast<std::size_t>((bytes.buffered_end() - rest) + (cr - bytes.read_ahead()));
    // A line too long for a text ends the run where the reader joins it.
    if (bytes.read_ahead_end() - cr < 2 || *cr != kCarriageReturn || length > kLongestText) {
      return count;
    }
    room.assign(text_between(rest, bytes.buffered_end()));
    room.append(text_between(bytes.read_ahead(), cr));
    taken[count] = plain_line(room);
    lines.carriage_returns[count++] = bytes.index_read_ahead(cr);
    next = cr + (cr[1] == kLineFeed ? 2 : 1);
  }
  const std::size_t before = count;
  std::size_t more = 0;
  take_whole_lines(next, bytes.read_ahead_end(), ctrl_z, taken.subspan(count), more);
  count += more;
  note_carriage_returns(before, true);
  return count;
}

}  // namespace

Batch convert_buffered_lines(Run& run, DosDoor& door, BufferedLines& lines, std::string& room) {
  Channel& input = door.list_input();
  const BytesAhead ahead = bytes_ahead(run, input);
  const Window bytes{ahead};
  const std::size_t count = find_lines(bytes, list_ctrl_z(input), lines, room);
  if (count == 0) return Batch::kNone;

  // The bytes of each region may be read past a line's text, to its end.
  const auto* const buffer = reinterpret_cast<const char*>(input.buffer.data());
  const auto* const buffer_end = buffer + input.buffer.size();
  const auto* const read_ahead = reinterpret_cast<const char*>(bytes.read_ahead());
  const auto* const read_ahead_end = reinterpret_cast<const char*>(bytes.read_ahead_end());
  clear(lines.batch);
  bool last_kept = false;
  std::size_t read = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = lines.taken[i].text;
    const char* readable_end = text.data() + text.size();
    if (text.data() >= buffer && text.data() < buffer_end) readable_end = buffer_end;
    if (text.data() >= read_ahead && text.data() < read_ahead_end) readable_end = read_ahead_end;
    // Its record is written once the byte after its CR is read.
    read = bytes.read_through(lines.carriage_returns[i] + 1);
    last_kept = gather(lines.batch, text, readable_end, static_cast<std::uint32_t>(read));
  }
  const std::size_t last_cr = lines.carriage_returns[count - 1];
  const std::size_t delivered = last_cr + (bytes.at(last_cr + 1) == kLineFeed ? 2 : 1);
  if (!write_batch(run, lines.batch, ReadsAhead{input.handle, ahead.read_size, read})) {
    return Batch::kRefused;
  }
  take_bytes_ahead(run, input, ahead, delivered, read);
  enter_service(run, last_kept ? site::kWriteTagRecord : site::kReadTagline);
  return Batch::kConverted;
}

}  // namespace dirarad
