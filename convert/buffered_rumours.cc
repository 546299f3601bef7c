/*
 * Converts rumours records that the host already holds as one batch: each text is stripped of
 * colour codes and gathered, then write_batch makes the reads and writes together. The input
 * channel's position moves only after that call succeeds, so on kNone or kRefused the caller can
 * take the same records singly.
 */
#include "convert/buffered_rumours.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "convert/call_sites.h"
#include "convert/driver.h"
#include "convert/rumours_reader.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/sequential_input.h"

namespace dirarad {

Batch convert_buffered_rumours(Run& run, EchoedBatch& batch) {
  Channel* const input = record_run_channel(run, kInputChannel, 1);
  if (input == nullptr || input->record_length != kRumoursRecordLength) return Batch::kNone;
  const BytesAhead ahead = bytes_ahead(run, *input);
  std::size_t count = std::min(ahead.read_ahead.size() / kRumoursRecordLength, kMostBatchTaglines);
  // The record positions after them within reach.
  if (count == 0 || record_run_channel(run, kInputChannel, count) == nullptr) return Batch::kNone;

  clear(batch);
  bool last_kept = false;
  // A text stripped where a record's length of it may be read.
  std::array<char, kRumoursTextArea + kEchoSlack> stripped{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text =
        rumours_text(ahead.read_ahead.subspan(i * kRumoursRecordLength, kRumoursRecordLength));
    const std::string_view tagline(stripped.data(), strip_colour_codes(text, stripped.data()));
    // A text too long for a tag record gets no echo, so its bytes need no check. A byte 0 in the
    // third record's shown text (i = 2) cuts count to 2; in the first record's it gives kNone.
    if (const std::string_view shown = trimmed_text(tagline);
        shown.size() <= kTagRecordLength && !is_plain(shown)) {
      count = i;
      break;
    }
    last_kept = gather(batch, tagline, stripped.data() + stripped.size(),
                       static_cast<std::uint32_t>((i + 1) * kRumoursRecordLength));
  }
  if (count == 0) return Batch::kNone;
  const std::size_t read = count * kRumoursRecordLength;
  if (!write_batch(run, batch, ReadsAhead{input->handle, kRumoursRecordLength, read})) {
    return Batch::kRefused;
  }
  advance_records(*input, count);
  // A dropped last record ends at its read, a kept one at its write.
  enter_service(run, last_kept ? site::kWriteTagRecord : site::kReadRumour);
  return Batch::kConverted;
}

}  // namespace dirarad
