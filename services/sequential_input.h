// The sequential read of a channel opened for sequential input: bytes from
// its block buffer, refilled a block at a time. The data ends at the
// physical end of the file or at a Ctrl-Z, which is never delivered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "services/channels.h"

namespace dirarad {

struct Run;

inline constexpr unsigned char kCtrlZ = 26;

// Reads the next block into the buffer: false at the end of the file.
bool read_next_block(Run& run, Channel& channel);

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

// Gives back the byte that next_byte has just delivered.
inline void step_back(Channel& channel) { --channel.buffer_position; }

// True (-1) once no further byte can be delivered; consumes nothing.
std::int16_t sequential_end_of_file_test(Run& run, Channel& channel);

}  // namespace dirarad
