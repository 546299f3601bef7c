#include "convert/buffered_lines.h"

#include <cstring>
#include <string_view>

#include "convert/call_sites.h"
#include "convert/dos_door.h"
#include "convert/driver.h"
#include "convert/input_loop.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/late_write_failure.h"
#include "services/run.h"

namespace dirarad {

namespace {

constexpr auto kSpaces = [] {
  std::array<unsigned char, kTagRecordLength> spaces{};
  spaces.fill(' ');
  return spaces;
}();

// The echoes and records gathered for one DOS call.
struct Gathered {
  std::size_t kept = 0;
  std::size_t echo_end = 0;
};

// A line's echo and record image, as write_list_line makes them; a
// rejected line has none. Whether it was kept. The bytes up to
// readable_end may be read, those past the text too.
bool gather(BufferedLines& lines, Gathered& gathered, std::string_view tagline,
            const char* readable_end) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) return false;
  unsigned char* const record = lines.records.data() + gathered.kept * kTagRecordLength;
  unsigned char* const echo = lines.echoes.data() + gathered.echo_end;
  // Copies of a fixed length are a few moves, not a loop or a call; what
  // they put past the text the spaces, the line end and the next line's
  // copies write over.
  if (readable_end - text.data() >= static_cast<std::ptrdiff_t>(kEchoSlack)) {
    std::memcpy(record, text.data(), kTagRecordLength);
    std::memcpy(record + text.size(), kSpaces.data(), kSpaces.size());
    std::memcpy(echo, text.data(), kEchoSlack);
  } else {
    make_record_image(text, record);
    std::memcpy(echo, text.data(), text.size());
  }
  std::memcpy(echo + text.size(), kLineEnd, sizeof kLineEnd);
  gathered.echo_end += text.size() + sizeof kLineEnd;
  lines.echo_ends[gathered.kept++] = static_cast<std::uint16_t>(gathered.echo_end);
  return true;
}

// The gathered lines' writes in one DOS call: false, with nothing done,
// when the host makes them one by one.
bool write_gathered(Run& run, BufferedLines& lines, const Gathered& gathered) {
  Channel* const tags = record_run_channel(run, kTagChannel, gathered.kept);
  if (tags == nullptr || tags->record_length != kTagRecordLength) return false;
  const EchoedRecords records{
      {lines.echoes.data(), gathered.echo_end},
      {lines.echo_ends.data(), gathered.kept},
      {lines.records.data(), gathered.kept * kTagRecordLength},
      kTagRecordLength,
      tags->handle,
      static_cast<std::uint32_t>(static_cast<std::size_t>(tags->record_position) *
                                 kTagRecordLength),
      write_tag(run, site::kWriteTagRecord),
      {},
      {}};
  if (!run.dos.write_echoed_records(records)) return false;
  advance_records(*tags, gathered.kept);
  return true;
}

}  // namespace

bool input_holds_whole_lines(const Run& run) {
  const auto input = run.channels.open.find(kInputChannel);
  return input != run.channels.open.end() && input->second.device_code == 0 &&
         !input->second.character_device;
}

bool convert_buffered_lines(Run& run, DosDoor& door, BufferedLines& lines, std::string& room,
                            ListLine& line) {
  if (!console_takes_plain_lines(run.console)) return false;
  // The end-of-file test has just found the channel open for input.
  Channel& input = door.list_input();
  if (input.count > kMostBufferedLines) return false;
  // A plain line read (with the refill, if any, that it needed) after the
  // last DOS call: its writes go with the next block's lines.
  bool carried = false;
  bool last_kept = false;
  for (bool first = true;; first = false) {
    const std::uint16_t start = input.buffer_position;
    const std::size_t taken = take_lines_in_buffer(input, lines.taken);
    if (first && taken == 0) return false;
    Gathered gathered;
    if (carried) last_kept = gather(lines, gathered, line.text, line.text.data());
    const auto* const buffer_end =
        reinterpret_cast<const char*>(input.buffer.data()) + input.buffer.size();
    for (std::size_t i = 0; i < taken; ++i) {
      last_kept = gather(lines, gathered, lines.taken[i].text, buffer_end);
    }
    if (gathered.kept > 0 && !write_gathered(run, lines, gathered)) {
      // The host makes the writes one by one: so are the lines converted.
      if (carried) write_list_line(door, line);
      input.buffer_position = start;
      for (std::size_t i = 0; i < taken; ++i) {
        if ((carried || i > 0) && door.input_ended()) break;
        convert_next_line(door, room, line);
      }
      return true;
    }
    enter_service(run, last_kept ? site::kWriteTagRecord : site::kReadTagline);
    // The next line, read as convert_next_line reads it; its writes go
    // with the lines of the block that its read leaves the buffer at.
    if (door.input_ended()) return true;
    take_next_line(door, room, line);
    carried = line.plain;
    if (!carried) {
      write_list_line(door, line);
      return true;
    }
  }
}

}  // namespace dirarad
