// The sequential read of a channel opened for sequential input: bytes from
// its block buffer, refilled a block at a time. The data ends at the
// physical end of the file or at a Ctrl-Z, which is never delivered.
//
// The block buffer is plain data, and only its refill differs between the
// converter's doors (DOS's channels, the Linux mode's inputs): the rules of
// its bytes are written once, here, over the reads that refill it. Reads
// is any type with BlockReads' two calls: BlockReads itself, for any door,
// or one whose calls are direct ones (ChannelReads, a final door).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "dos/byte_scan.h"
#include "dos/control_bytes.h"
#include "services/channels.h"

namespace dirarad {

struct Run;

// What refills a channel's block buffer.
class BlockReads {
 public:
  // Reads the next block into the buffer: false at the end of the data.
  virtual bool read_next_block(Channel& channel) = 0;

  // A channel whose block buffer holds one byte, once that byte is taken (a
  // device is read a byte at a time): one-byte reads into the successive
  // bytes of into until one delivers a stop byte, which becomes the buffer's
  // next byte, the data ends, or into is full. The bytes before the stop
  // byte are handed back. These are the reads that can be served at once;
  // by default none are, and each byte comes by a block read of its own.
  virtual std::span<const unsigned char> read_bytes_one_by_one(
      Channel& channel, std::span<unsigned char> into, std::span<const unsigned char> stop) {
    static_cast<void>(channel);
    static_cast<void>(stop);
    return into.first(0);
  }

 protected:
  ~BlockReads() = default;
};

// The block that a read has just put into the buffer, count bytes of it:
// false, and the data ended, when it holds none.
inline bool take_block(Channel& channel, std::size_t count) {
  if (count == 0) {
    channel.more_data = false;
    return false;
  }
  channel.count = static_cast<std::uint16_t>(count);
  channel.buffer_position = 0;
  return true;
}

// DOS's reads of the channel's file or device. Each block's bytes, as they
// are delivered, go to what the run has seen of the list; the one-byte
// reads the host may serve from what it has read ahead.
bool read_next_block(Run& run, Channel& channel);
std::span<const unsigned char> read_bytes_one_by_one(Run& run, Channel& channel,
                                                     std::span<unsigned char> into,
                                                     std::span<const unsigned char> stop);

// DOS's reads as Reads.
struct ChannelReads {
  bool read_next_block(Channel& channel) { return dirarad::read_next_block(run, channel); }
  std::span<const unsigned char> read_bytes_one_by_one(Channel& channel,
                                                       std::span<unsigned char> into,
                                                       std::span<const unsigned char> stop) {
    return dirarad::read_bytes_one_by_one(run, channel, into, stop);
  }
  Run& run;
};

// The bytes delivered from the block buffer, since it was read, go to
// what the run has seen of the list; made before each block is read and as
// the channel is closed. The buffer is left empty.
void see_delivered_bytes(Run& run, Channel& channel);

// What the channel's next reads deliver, as far as the host already holds
// it: the rest of the block buffer, then the whole reads of the buffer's
// size (or of a record) that the host has read ahead past it
// (Dos::read_ahead). Valid until the channel is next read.
struct BytesAhead {
  std::span<const unsigned char> buffered;
  std::span<const unsigned char> read_ahead;
  std::size_t read_size = 1;
};
BytesAhead bytes_ahead(Run& run, const Channel& channel);

// Sequential input that a DOS call has read on in reads ahead (ReadsAhead,
// read bytes of ahead.read_ahead): the channel as those reads leave it, its
// next byte at delivered of the bytes ahead, and what they delivered seen.
void take_bytes_ahead(Run& run, Channel& channel, const BytesAhead& ahead, std::size_t delivered,
                      std::size_t read);

// The next byte, or nothing once no byte can be delivered.
template <typename Reads>
inline std::optional<unsigned char> next_byte(Reads& reads, Channel& channel) {
  if (!channel.more_data) return std::nullopt;
  if (channel.buffer_position == channel.count && !reads.read_next_block(channel)) {
    return std::nullopt;
  }
  const unsigned char byte = channel.buffer[channel.buffer_position++];
  if (byte == kCtrlZ && !channel.character_device) {
    // The Ctrl-Z stays where it is: every later read meets the end again.
    --channel.buffer_position;
    channel.more_data = false;
    return std::nullopt;
  }
  return byte;
}

// The run of bytes that follows, up to the first a, b or c (or a Ctrl-Z on
// a file), handed back and stepped over: from the block buffer, as far as
// it holds them; on a device, once the buffer's byte is taken, through
// one-byte reads into the span that room() gives, as far as it goes. Empty
// once no byte can be delivered.
template <typename Reads, typename Room>
inline std::span<const unsigned char> take_bytes_before(Reads& reads, Channel& channel, Room room,
                                                        unsigned char a, unsigned char b,
                                                        unsigned char c) {
  if (!channel.more_data) return {};
  // On a character device a Ctrl-Z is an ordinary byte.
  const unsigned char ctrl_z = channel.character_device ? a : kCtrlZ;
  if (channel.buffer_position == channel.count && channel.record_length == 1) {
    const std::array<unsigned char, 4> stop{a, b, c, ctrl_z};
    return reads.read_bytes_one_by_one(channel, room(), stop);
  }
  const unsigned char* const start = channel.buffer.data() + channel.buffer_position;
  const unsigned char* const end = channel.buffer.data() + channel.count;
  const unsigned char* const found = find_first_of(start, end, a, b, c, ctrl_z);
  channel.buffer_position = static_cast<std::uint16_t>(channel.buffer_position + (found - start));
  return {start, found};
}

// Gives back the byte that next_byte has just delivered.
inline void step_back(Channel& channel) { --channel.buffer_position; }

// True (-1) once no further byte can be delivered; consumes nothing.
template <typename Reads>
inline std::int16_t sequential_end_of_file_test(Reads& reads, Channel& channel) {
  if (!next_byte(reads, channel)) return -1;
  step_back(channel);
  return 0;
}

// The end-of-file test of a channel open for input, sequential or record:
// -1 when no further data can be had, 0 otherwise; consumes nothing.
template <typename Reads>
inline std::int16_t input_end_of_file_test(Reads& reads, Channel& channel) {
  if (!channel.more_data) return -1;
  if (channel.mode == channel_mode::kRecord) return 0;
  return sequential_end_of_file_test(reads, channel);
}

}  // namespace dirarad
