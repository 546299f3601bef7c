// The sequential read of a channel opened for sequential input: bytes from
// its block buffer, refilled a block at a time. The data ends at the
// physical end of the file or at a Ctrl-Z, which is never delivered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "dos/byte_scan.h"
#include "dos/control_bytes.h"
#include "services/channels.h"

namespace dirarad {

struct Run;

// Reads the next block into the buffer: false at the end of the file.
bool read_next_block(Run& run, Channel& channel);

// The bytes delivered from the block buffer, since it was read, go to
// what the run has seen of the list; made before each block is read and as
// the channel is closed. The buffer is left empty.
void see_delivered_bytes(Run& run, Channel& channel);

// The next byte, or nothing once no byte can be delivered.
inline std::optional<unsigned char> next_byte(Run& run, Channel& channel) {
  if (!channel.more_data) return std::nullopt;
  if (channel.buffer_position == channel.count && !read_next_block(run, channel)) {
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

// A channel whose block buffer holds one byte, once that byte is taken (a
// device is read a byte at a time): one-byte reads into the successive
// bytes of into until one delivers a stop byte, which becomes the buffer's
// next byte, the data ends, or into is full. The bytes before the stop
// byte are handed back.
std::span<const unsigned char> read_bytes_one_by_one(Run& run, Channel& channel,
                                                     std::span<unsigned char> into,
                                                     std::span<const unsigned char> stop);

// The run of bytes that follows, up to the first a, b or c (or a Ctrl-Z on
// a file), handed back and stepped over: from the block buffer, as far as
// it holds them; on a device, once the buffer's byte is taken, through
// one-byte reads into the span that room() gives, as far as it goes. Empty
// once no byte can be delivered.
template <typename Room>
inline std::span<const unsigned char> take_bytes_before(Run& run, Channel& channel, Room room,
                                                        unsigned char a, unsigned char b,
                                                        unsigned char c) {
  if (!channel.more_data) return {};
  // On a character device a Ctrl-Z is an ordinary byte.
  const unsigned char ctrl_z = channel.character_device ? a : kCtrlZ;
  if (channel.buffer_position == channel.count && channel.record_length == 1) {
    const std::array<unsigned char, 4> stop{a, b, c, ctrl_z};
    return read_bytes_one_by_one(run, channel, room(), stop);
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
std::int16_t sequential_end_of_file_test(Run& run, Channel& channel);

}  // namespace dirarad
