// File channels: numbered open files and devices through which the
// converter reads its input and writes the tag file. Every operation either
// completes or raises a run-time error.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/call_site.h"

namespace dirarad {

struct Run;

namespace channel_mode {
inline constexpr std::uint8_t kSequentialInput = 1;
inline constexpr std::uint8_t kOutput = 2;
inline constexpr std::uint8_t kRecord = 4;
}  // namespace channel_mode

// The default record length argument, and the block buffer it gives a
// sequential channel on a file.
inline constexpr std::int16_t kDefaultRecordLength = -1;
inline constexpr std::uint16_t kDefaultBlockBufferSize = 512;

// The state of one open channel, created by a successful open and released
// by its close.
struct Channel {
  std::uint8_t mode = 0;
  std::uint16_t handle = 0;
  std::int8_t device_code = 0;  // 0 for a file; -1 to -9 for a device name

  bool character_device = false;  // DOS reports the handle as one
  bool standard_input_device = false;
  bool standard_output_device = false;
  bool more_data = false;
  bool truncate_pending = false;  // output to a file not yet cut

  // Record mode: the record length; the sequential modes: the block buffer's size.
  std::uint16_t record_length = 0;
  // Record mode: the index of the next record, from 0.
  std::int32_t record_position = 0;
  // Sequential modes: the valid bytes in the block buffer, and the next one.
  std::uint16_t count = 0;
  std::uint16_t buffer_position = 0;
  std::vector<unsigned char> buffer;

  std::string name;  // the normalised name of a file; empty for a device
};

// How far the open in progress has come. A run-time error that breaks it
// off leaves it behind, so that the run can tell its host which name DOS
// did not take and why.
struct OpenInProgress {
  std::int16_t number = 0;
  std::string name;        // as handed to the open
  std::string normalised;  // empty until the name is normalised
  // The name was refused as too long only because the current directory
  // came in front of it.
  bool working_directory_too_long = false;
};

// The open channels, searched by number. No fixed limit on their number.
struct Channels {
  std::map<std::uint8_t, Channel> open;
  std::optional<OpenInProgress> opening;
  // The normalised name of each file that an open created, by its channel.
  std::map<std::uint8_t, std::string> created;
  // The two channels found last: the converter goes from one to the other.
  std::array<std::pair<std::uint8_t, Channel*>, 2> recent{};
};

// Opens a channel, or raises the run-time error of the failing step. The
// channel starts at record position 0 with its more-data flag set.
void open_channel(Run& run, std::string_view name, std::int16_t number, std::int16_t record_length,
                  std::uint8_t mode, CallSite site = CallSite::current());

// Record mode: size bytes at the channel's record position, which then
// advances by one. A read past the end delivers what the file holds and
// fills the rest of the buffer with byte 0.
void record_read(Run& run, std::int16_t number, std::span<unsigned char> into,
                 CallSite site = CallSite::current());
void record_write(Run& run, std::int16_t number, std::span<const unsigned char> from,
                  CallSite site = CallSite::current());

// What a record read of into that delivered count bytes leaves: past the
// end of the file, the rest of into filled with byte 0 and no further data.
void end_record_read(Channel& channel, std::span<unsigned char> into, std::size_t count);

// Record mode: the channel, when count writes of records of its own
// length could be made one after another from its record position on with
// no check of record_write failing; else nothing. Raises nothing.
Channel* record_run_channel(Run& run, std::int16_t number, std::size_t count);
// The record position after count records written from it.
void advance_records(Channel& channel, std::size_t count);

// -1 when no further data can be had, 0 otherwise; consumes nothing.
std::int16_t end_of_file_test(Run& run, std::int16_t number, CallSite site = CallSite::current());

// Flushes, closes and releases each listed channel that is open; an empty
// list closes all channels.
void close_channels(Run& run, std::initializer_list<std::int16_t> numbers,
                    CallSite site = CallSite::current());

// Closes every open channel, one after another.
void close_all_channels(Run& run);

// Releases a channel's record without closing its handle; its number is
// free again.
void release_channel(Run& run, std::uint8_t number);

// A write took fewer bytes than asked: the channel is closed and released,
// what the write did take stays in the file, and the run ends with 61
// "Disk full" (57 "Device I/O error" on a character device).
[[noreturn]] void raise_short_write(Run& run, std::uint8_t number);

// The channel with this number, open for sequential input; raises 52 when
// it is not open and 54 when it is in another mode.
Channel& sequential_input_channel(Run& run, std::int16_t number,
                                  CallSite site = CallSite::current());

}  // namespace dirarad
