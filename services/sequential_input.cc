#include "services/sequential_input.h"

#include <algorithm>

#include "services/channel_errors.h"
#include "services/console.h"
#include "services/run.h"

namespace dirarad {

void see_delivered_bytes(Run& run, Channel& channel) {
  see_bytes(run.list_bytes_seen, {channel.buffer.data(), channel.buffer_position});
  channel.count = 0;
  channel.buffer_position = 0;
}

BytesAhead bytes_ahead(Run& run, const Channel& channel) {
  BytesAhead ahead;
  ahead.buffered = {channel.buffer.data() + channel.buffer_position,
                    static_cast<std::size_t>(channel.count - channel.buffer_position)};
  ahead.read_size = channel.record_length;
  const std::span<const unsigned char> read_ahead = run.dos.read_ahead(channel.handle);
  ahead.read_ahead = read_ahead.first(read_ahead.size() / ahead.read_size * ahead.read_size);
  return ahead;
}

void take_bytes_ahead(Run& run, Channel& channel, const BytesAhead& ahead, std::size_t delivered,
                      std::size_t read) {
  if (read == 0) {
    channel.buffer_position = static_cast<std::uint16_t>(channel.buffer_position + delivered);
    return;
  }
  // The block buffer was delivered whole, and so was every read but the
  // last, which is the buffer's now.
  channel.buffer_position = channel.count;
  see_delivered_bytes(run, channel);
  const std::size_t last = read - ahead.read_size;
  see_bytes(run.list_bytes_seen, ahead.read_ahead.first(last));
  std::copy_n(ahead.read_ahead.begin() + static_cast<std::ptrdiff_t>(last), ahead.read_size,
              channel.buffer.begin());
  channel.count = static_cast<std::uint16_t>(ahead.read_size);
  channel.buffer_position = static_cast<std::uint16_t>(delivered - ahead.buffered.size() - last);
}

// Out of line, so that the end-of-file test, which refills the buffer
// only now and then, stays small.
[[gnu::noinline]] bool read_next_block(Run& run, Channel& channel) {
  // Every byte of the block has been delivered.
  see_delivered_bytes(run, channel);
  const bool typed = reads_typed_keys(run.console, channel.standard_input_device);
  if (typed) before_typed_keys(run);
  const DosResult result =
      run.dos.read(channel.handle, {channel.buffer.data(), channel.record_length});
  if (typed) after_typed_keys(run);
  if (!result.ok()) raise_transfer_error(run, channel);
  return take_block(channel, result.value);
}

std::span<const unsigned char> read_bytes_one_by_one(Run& run, Channel& channel,
                                                     std::span<unsigned char> into,
                                                     std::span<const unsigned char> stop) {
  // The buffer's byte has been delivered.
  see_delivered_bytes(run, channel);
  const bool typed = reads_typed_keys(run.console, channel.standard_input_device);
  if (typed) before_typed_keys(run);
  const ByteReads reads = run.dos.read_bytes_until(channel.handle, into, stop);
  if (typed) after_typed_keys(run);
  if (!reads.last.ok() || reads.count == 0 || reads.last.value == 0) {
    see_bytes(run.list_bytes_seen, into.first(reads.count));
    if (!reads.last.ok()) raise_transfer_error(run, channel);
    if (reads.last.value == 0) channel.more_data = false;
    return into.first(reads.count);
  }
  // The last byte read is the buffer's, as a read of one byte leaves it,
  // and is seen with the buffer's.
  const unsigned char last = into[reads.count - 1];
  see_bytes(run.list_bytes_seen, into.first(reads.count - 1));
  channel.buffer[0] = last;
  channel.count = 1;
  const bool stopped = std::find(stop.begin(), stop.end(), last) != stop.end();
  channel.buffer_position = stopped ? 0 : 1;
  return into.first(stopped ? reads.count - 1 : reads.count);
}

}  // namespace dirarad
