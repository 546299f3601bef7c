/*
 * Builds a batch in memory and hands it to DOS in one call. For a kept tagline, gather appends the
 * record image, the echo and two end offsets at the same index; write_batch passes those arrays on
 * and moves the tag channel only when the call succeeds. A batch must be cleared before it is used
 * again, and gather checks no capacity, so callers stay within kMostBatchTaglines.
 */
#include "convert/echoed_batch.h"

#include <cstring>

#include "convert/call_sites.h"
#include "convert/driver.h"
#include "dos/byte_scan.h"
#include "services/channels.h"
#include "services/late_write_failure.h"
#include "services/run.h"

namespace dirarad {

bool is_plain(std::string_view text) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = bytes + text.size();
  return find_first_of(bytes, end, 0, '\r', '\n', '\n') == end;
}

bool gather(EchoedBatch& batch, std::string_view tagline, const char* readable_end,
            std::uint32_t input_end) {
  const std::string_view text = trimmed_text(tagline);
  // Left before anything is stored, so a dropped tagline makes no gap in the arrays.
  if (text.size() > kTagRecordLength) return false;
  unsigned char* const record = batch.records.data() + batch.kept * kTagRecordLength;
  unsigned char* const echo = batch.echoes.data() + batch.echo_end;
  // Copies of a fixed length are a few moves, not a loop or a call; what
  // the echo's puts past the text the line end and the next tagline's
  // echo write over.
  if (readable_end - text.data() >= static_cast<std::ptrdiff_t>(kEchoSlack)) {
    make_record_image_in_slack(text, record);
    std::memcpy(echo, text.data(), kEchoSlack);
  } else {
    make_record_image(text, record);
    std::memcpy(echo, text.data(), text.size());
  }
  std::memcpy(echo + text.size(), kLineEnd, sizeof kLineEnd);
  batch.echo_end += text.size() + sizeof kLineEnd;
  // Ends are running totals: texts of 3 and 5 bytes, with a two-byte line end, give 5 and 12.
  batch.echo_ends[batch.kept] = static_cast<std::uint16_t>(batch.echo_end);
  batch.input_ends[batch.kept] = input_end;
  ++batch.kept;
  return true;
}

bool write_batch(Run& run, const EchoedBatch& batch, const ReadsAhead& reads) {
  EchoedRecords records;
  records.input = reads;
  records.input_ends = {batch.input_ends.data(), batch.kept};
  Channel* tags = nullptr;
  // With nothing kept, the tag channel is left alone and the call carries only the reads.
  if (batch.kept > 0) {
    tags = record_run_channel(run, kTagChannel, batch.kept);
    if (tags == nullptr || tags->record_length != kTagRecordLength) return false;
    records.echoes = {batch.echoes.data(), batch.echo_end};
    records.echo_ends = {batch.echo_ends.data(), batch.kept};
    records.records = {batch.records.data(), batch.kept * kTagRecordLength};
    records.record_length = kTagRecordLength;
    records.handle = tags->handle;
    records.offset = static_cast<std::uint32_t>(static_cast<std::size_t>(tags->record_position) *
                                                kTagRecordLength);
    records.tag = write_tag(run, site::kWriteTagRecord);
  }
  if (!run.dos.write_echoed_records(records)) return false;
  if (tags != nullptr) advance_records(*tags, batch.kept);
  return true;
}

}  // namespace dirarad
