/*
 * Converts the whole lines in the input's block buffer together, and falls back to
 * convert_next_line when the host will not take them in one call. Lines are first taken from the
 * buffer, then trimmed and laid out as echoes and records, then sent. The tag channel moves on
 * only after the call succeeds, and the service entered last is that of the last line.
 */
#include "convert/list_lines.h"

#include <cstring>
#include <string_view>

#include "convert/call_sites.h"
#include "convert/driver.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/late_write_failure.h"
#include "services/run.h"

namespace dirarad {

void convert_next_line(Run& run, std::string& room, ListLine& line) {
  take_next_line(run, kInputChannel, room, line);
  if (line.plain) {
    write_plain_tagline(run, line.text, line.line_end_follows);
  } else {
    write_tagline(run, line.text);
  }
}

// False means that nothing was converted and the caller must take the line itself; true covers the
// fallback too, which converts lines before returning.
bool convert_buffered_lines(Run& run, BufferedLines& lines, std::string& room, ListLine& line) {
  if (!console_takes_plain_lines(run.console)) return false;
  // The end-of-file test has just found the channel open for input.
  Channel& input = sequential_input_channel(run, kInputChannel, site::kReadTagline);
  if (input.device_code != 0 || input.count > kMostBufferedLines) return false;
  // Kept because taking the lines moves the position, and the fallback has to put it back.
  const std::uint16_t start = input.buffer_position;
  const std::size_t taken = take_lines_in_buffer(input, lines.taken);
  if (taken == 0) return false;

  // Each line's echo and record image, as write_plain_tagline makes them;
  // a rejected line has none.
  std::size_t kept = 0;
  std::size_t echo_end = 0;
  bool last_kept = false;
  for (std::size_t i = 0; i < taken; ++i) {
    const std::string_view text = trimmed_text(lines.taken[i].text);
    last_kept = text.size() <= kTagRecordLength;
    if (!last_kept) continue;
    make_record_image(text, lines.records.data() + kept * kTagRecordLength);
    std::memcpy(lines.echoes.data() + echo_end, text.data(), text.size());
    std::memcpy(lines.echoes.data() + echo_end + text.size(), kLineEnd, sizeof kLineEnd);
    echo_end += text.size() + sizeof kLineEnd;
    // Indexed by kept lines, not taken ones: texts of 10 and 4 bytes on either side of a rejected
    // line give ends 12 and 18, with a two-byte line end.
    lines.echo_ends[kept++] = static_cast<std::uint16_t>(echo_end);
  }

  if (kept == 0) {
    // Lines that are all rejected have no effect.
    enter_service(run, site::kReadTagline);
    return true;
  }
  Channel* const tags = record_run_channel(run, kTagChannel, kept);
  if (tags != nullptr && tags->record_length == kTagRecordLength) {
    const EchoedRecords records{
        {lines.echoes.data(), echo_end},
        {lines.echo_ends.data(), kept},
        {lines.records.data(), kept * kTagRecordLength},
        kTagRecordLength,
        tags->handle,
        static_cast<std::uint32_t>(static_cast<std::size_t>(tags->record_position) * kTagRecordLength),
        write_tag(run, site::kWriteTagRecord)};
    if (run.dos.write_echoed_records(records)) {
      advance_records(*tags, kept);
      enter_service(run, last_kept ? site::kWriteTagRecord : site::kReadTagline);
      return true;
    }
  }
  // The host makes the writes one by one: so are the lines converted.
  input.buffer_position = start;
  // With the buffer position back at start, the same lines are read again. The first one's
  // end-of-file test was made before this method was called, so only later lines make their own.
  for (std::size_t i = 0; i < taken; ++i) {
    if (i > 0 && end_of_file_test(run, kInputChannel, site::kTestEndOfInput) != 0) break;
    convert_next_line(run, room, line);
  }
  return true;
}

}  // namespace dirarad
