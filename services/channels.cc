/*
 * Opens, closes and tests numbered channels, and moves their fixed-length records through DOS
 * handles. An open checks its arguments, then hands over to a device or gets a DOS handle,
 * creating a missing file where the mode allows it, and enters a Channel in run.channels.open. A
 * record transfer looks the channel up, seeks to its record position and moves that position on
 * afterwards. Errors leave through raise_run_time_error, which does not return; a HandleGuard
 * closes the handle that such an exit would otherwise strand.
 */
#include "services/channels.h"

#include <algorithm>
#include <limits>
#include <new>

#include "services/channel_errors.h"
#include "services/devices.h"
#include "services/late_write_failure.h"
#include "services/names.h"
#include "services/run.h"
#include "services/run_error.h"
#include "services/run_memory.h"
#include "services/sequential_input.h"

namespace dirarad {

namespace {

constexpr std::uint16_t kDefaultRecordSize = 128;
constexpr std::uint16_t kNormalAttributes = 0;
constexpr std::size_t kDeviceNameLength = 5;  // four letters and the colon

// Looks in the two recently found channels before the table. A find in the table pushes the older
// of the two out; a number that is not open is not remembered. The entries point into the table,
// so release_channel has to clear them before it erases.
Channel* find_channel(Run& run, std::int16_t number) {
  // The range check comes before the cast below, which would turn 257 into channel 1.
  if (number < 1 || number > 255) return nullptr;
  auto& recent = run.channels.recent;
  for (const auto& [n, channel] : recent) {
    if (channel != nullptr && n == number) return channel;
  }
  const auto it = run.channels.open.find(static_cast<std::uint8_t>(number));
  if (it == run.channels.open.end()) return nullptr;
  recent[1] = recent[0];
  recent[0] = {it->first, &it->second};
  return &it->second;
}

Channel& open_channel_or_raise(Run& run, std::int16_t number) {
  Channel* channel = find_channel(run, number);
  if (channel == nullptr) raise_run_time_error(run, error_number::kBadFileNameOrNumber);
  return *channel;
}

std::uint8_t access_for(std::uint8_t mode) {
  switch (mode) {
    case channel_mode::kSequentialInput:
      return access::kRead;
    case channel_mode::kOutput:
      return access::kWrite;
    default:
      return access::kReadWrite;
  }
}

// The error for a DOS error code that no rule of the open names.
std::uint8_t other_open_error(std::uint8_t mode) {
  switch (mode) {
    case channel_mode::kSequentialInput:
      return error_number::kFileNotFound;
    case channel_mode::kOutput:
      return error_number::kTooManyFiles;
    default:
      return error_number::kPathFileAccessError;
  }
}

// The open with the mode's access; in record mode a refused access is
// tried again for writing and then for reading, so that a file that may
// only be read opens read-only.
DosResult open_with_ladder(Run& run, const std::string& name, std::uint8_t mode) {
  DosResult result = run.dos.open(name, access_for(mode));
  // Only the error of the last attempt is returned, and any error but a refused access ends the
  // attempts. A file that may only be read fails for read/write and for writing, then opens for
  // reading.
  if (mode != channel_mode::kRecord) return result;
  if (result.error == dos_error::kAccessDenied) result = run.dos.open(name, access::kWrite);
  if (result.error == dos_error::kAccessDenied) result = run.dos.open(name, access::kRead);
  return result;
}

// Makes the missing file, empty, and closes it at once.
void create_file(Run& run, const std::string& name, std::uint8_t mode) {
  const DosResult result = run.dos.create(name, kNormalAttributes);
  if (!result.ok()) {
    switch (result.error) {
      case dos_error::kAccessDenied:
        // The extended error is asked only from DOS 3 on; below that a refused create is always
        // error kTooManyFiles.
        if (run.frame.dos_version.major < 3 ||
            run.dos.extended_error() == dos_error::kCannotMakeDirectoryEntry) {
          raise_run_time_error(run, error_number::kTooManyFiles);
        }
        raise_run_time_error(run, error_number::kPathFileAccessError);
      case dos_error::kFileNotFound:
        raise_run_time_error(run, error_number::kFileNotFound);
      default:
        raise_run_time_error(run, mode == channel_mode::kOutput
                                      ? error_number::kTooManyFiles
                                      : error_number::kPathFileAccessError);
    }
  }
  // This handle is not the channel's: open_file goes round again and opens the new file with the
  // access of the mode.
  run.dos.close(result.value);
}

// The DOS handle of the file, opened as the mode asks; a missing file is
// created first in every mode but sequential input.
std::uint16_t open_file(Run& run, const std::string& name, std::uint8_t mode) {
  bool created = false;
  for (;;) {
    const DosResult result = open_with_ladder(run, name, mode);
    if (result.ok()) return result.value;
    if (result.error == dos_error::kAccessDenied) raise_access_denied(run);
    if (!created && result.error == dos_error::kPathNotFound) {
      raise_run_time_error(run, error_number::kPathNotFound);
    }
    if (result.error == dos_error::kFileNotFound) {
      // A file still missing after it was created ends the loop, so there are at most two rounds.
      if (created || mode == channel_mode::kSequentialInput) {
        raise_run_time_error(run, error_number::kFileNotFound);
      }
      create_file(run, name, mode);
      created = true;
      // Needs run.channels.opening, which open_channel sets before anything here runs; the number
      // has passed its range check by then.
      run.channels.created[static_cast<std::uint8_t>(run.channels.opening->number)] = name;
      continue;
    }
    raise_run_time_error(run, other_open_error(mode));
  }
}

// Output must not reach a file that another channel holds, by its
// normalised name or, whatever name reached it, as the same host file.
bool held_by_another_channel(Run& run, const std::string& name) {
  for (const auto& [number, other] : run.channels.open) {
    if (other.device_code != 0) continue;
    if (other.name == name || run.dos.same_file(name, other.handle)) return true;
  }
  return false;
}

void flush(Run& run, Channel& channel) {
  // Nothing is ever written into an output channel's block buffer, so the
  // flush is the cut that the open left pending.
  if (!channel.truncate_pending) return;
  // Cleared first, so that a cut that fails is not tried a second time.
  channel.truncate_pending = false;
  // A DOS write of no bytes cuts the file at the file pointer.
  const DosResult result = run.dos.write(channel.handle, {}, kNoTag);
  if (!result.ok()) raise_transfer_error(run, channel);
}

// The number must be open, since at() throws otherwise; the callers look it up first or take it
// from the table.
void close_channel(Run& run, std::uint8_t number) {
  // The channel is released whatever happens below.
  Channel channel = std::move(run.channels.open.at(number));
  release_channel(run, number);
  if (channel.mode == channel_mode::kSequentialInput) see_delivered_bytes(run, channel);
  if (channel.device_code != 0) {
    device_close(run, channel);
    return;
  }
  // The flush may raise, and the guard then closes the handle.
  HandleGuard handle(run, channel.handle);
  if (channel.mode == channel_mode::kOutput && !channel.character_device) flush(run, channel);
  // Let go before the close, so that a close that DOS refuses is not repeated by the guard while
  // the error is on its way.
  handle.keep();
  const DosResult result = run.dos.close(channel.handle);
  if (!result.ok()) raise_transfer_error(run, channel);
}

// The offset of the record, when it is one that a seek can reach.
std::optional<std::uint32_t> record_offset(const Channel& channel, std::int64_t position) {
  // Positions count from 0 and the product is made in 64 bits. With records of 128 bytes, position
  // 33554431 gives 4294967168, which fits; the next gives 4294967296, one more than 32 bits hold.
  const auto offset = static_cast<std::uint64_t>(position) * channel.record_length;
  if (offset > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(offset);
}

// Finds the channel and puts the DOS file pointer at its current record. The seek comes before
// each transfer, so a transfer shorter than the record still leaves the next one a full record
// length further on.
Channel& record_channel(Run& run, std::int16_t number, std::size_t size) {
  Channel& channel = open_channel_or_raise(run, number);
  if (channel.mode != channel_mode::kRecord) raise_run_time_error(run, error_number::kBadFileMode);
  if (size > channel.record_length) raise_run_time_error(run, error_number::kBadRecordLength);
  const auto offset = record_offset(channel, channel.record_position);
  if (!offset) raise_run_time_error(run, error_number::kBadRecordNumber);
  if (!run.dos.seek(channel.handle, *offset).ok()) {
    raise_run_time_error(run, error_number::kBadRecordNumber);
  }
  return channel;
}

// Runs after DOS has accepted the transfer, so a refused one leaves the position where it was. At
// the largest position the error comes although the transfer itself is done.
void advance_record(Run& run, Channel& channel) {
  if (channel.record_position == std::numeric_limits<std::int32_t>::max()) {
    raise_run_time_error(run, error_number::kBadRecordNumber);
  }
  ++channel.record_position;
  channel.more_data = true;
}

}  // namespace

void open_channel(Run& run, std::string_view name, std::int16_t number, std::int16_t record_length,
                  std::uint8_t mode, CallSite site) {
  enter_service(run, site);
  // Stays set when a later step raises, and is reset only once the open has succeeded.
  run.channels.opening = OpenInProgress{number, std::string(name), {}, false};
  take_run_memory(run);
  if (name.empty()) raise_run_time_error(run, error_number::kBadFileNameOrNumber);
  const std::int8_t device_code = device_test(name);
  NormalisedName normalised;
  if (device_code == 0) {
    normalised = normalise(run, name);
    run.channels.opening->normalised = normalised.name;
    if (normalised.wildcard_in_last_part) raise_run_time_error(run, error_number::kBadFileName);
  }
  // The name is judged before the number: an open with both a wildcard name and a bad number
  // reports the name.
  if (number < 1 || number > 255) raise_run_time_error(run, error_number::kBadFileNameOrNumber);
  if (find_channel(run, number) != nullptr) {
    raise_run_time_error(run, error_number::kFileAlreadyOpen);
  }
  // With other negative lengths refused here, the cast to 16 bits below cannot turn one into a
  // large record length.
  if (record_length == 0 || (record_length < 0 && record_length != kDefaultRecordLength)) {
    raise_run_time_error(run, error_number::kIllegalFunctionCall);
  }
  const auto channel_number = static_cast<std::uint8_t>(number);
  if (device_code != 0) {
    device_open(run, device_code, channel_number, mode, name.substr(kDeviceNameLength));
    run.channels.opening.reset();
    return;
  }
  // Has to come before open_file, which could already create or open the file.
  if (mode == channel_mode::kOutput && held_by_another_channel(run, normalised.name)) {
    raise_run_time_error(run, error_number::kFileAlreadyOpen);
  }

  const std::uint16_t handle_number = open_file(run, normalised.name, mode);
  HandleGuard handle(run, handle_number);

  Channel channel;
  channel.mode = mode;
  channel.handle = handle_number;
  channel.record_length =
      record_length != kDefaultRecordLength
          ? static_cast<std::uint16_t>(record_length)
          : (mode == channel_mode::kRecord ? kDefaultRecordSize : kDefaultBlockBufferSize);
  channel.name = std::move(normalised.name);
  channel.more_data = true;

  const DosResult info = run.dos.device_information(handle_number);
  // When DOS does not answer the query, the channel is treated as a plain file.
  if (info.ok() && (info.value & device_info::kCharacterDevice) != 0) {
    channel.character_device = true;
    channel.standard_input_device = (info.value & device_info::kStandardInput) != 0;
    channel.standard_output_device = (info.value & device_info::kStandardOutput) != 0;
    switch_to_raw_mode(run, handle_number, info.value);
    // The buffer made below then holds a single byte for such a device.
    if (mode != channel_mode::kRecord) channel.record_length = 1;
  }
  // Opening leaves the old contents in place; a cut still pending when the channel closes is made
  // by flush.
  if (mode == channel_mode::kOutput && !channel.character_device) channel.truncate_pending = true;

  try {
    // Record transfers go straight to and from the caller's memory, so record mode gets no buffer.
    if (mode != channel_mode::kRecord) channel.buffer.resize(channel.record_length);
    run.channels.open.emplace(channel_number, std::move(channel));
  } catch (const std::bad_alloc&) {
    raise_run_time_error(run, error_number::kOutOfMemory);
  }
  // From here the channel in the table owns the handle; until now any error made the guard close
  // it.
  handle.keep();
  run.channels.opening.reset();
}

void record_read(Run& run, std::int16_t number, std::span<unsigned char> into, CallSite site) {
  enter_service(run, site);
  Channel& channel = record_channel(run, number, into.size());
  const DosResult result = run.dos.read(channel.handle, into);
  if (!result.ok()) raise_transfer_error(run, channel);
  // Must precede end_record_read: this sets more_data, and a short read then clears it again.
  advance_record(run, channel);
  end_record_read(channel, into, result.value);
}

// Fills the part of a record that the file did not have. If 100 of 128 bytes were read, bytes 100
// to 127 become 0 and more_data turns false; at the end of the file, with count 0, the whole
// record is zeros. count must not exceed the size of into.
void end_record_read(Channel& channel, std::span<unsigned char> into, std::size_t count) {
  if (count == into.size()) return;
  channel.more_data = false;
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(count), into.end(), 0);
}

void record_write(Run& run, std::int16_t number, std::span<const unsigned char> from,
                  CallSite site) {
  enter_service(run, site);
  Channel& channel = record_channel(run, number, from.size());
  const DosResult result = run.dos.write(channel.handle, from, write_tag(run, site));
  if (!result.ok()) raise_transfer_error(run, channel);
  advance_record(run, channel);
  // DOS reports a full disk as a short count without an error, so the count is checked as well;
  // the channel is then closed.
  if (result.value < from.size()) raise_short_write(run, static_cast<std::uint8_t>(number));
}

// Tells whether count records in a row can be moved from the current position. It answers null
// instead of raising, and neither seeks nor moves the position.
Channel* record_run_channel(Run& run, std::int16_t number, std::size_t count) {
  Channel* channel = find_channel(run, number);
  if (channel == nullptr || channel->mode != channel_mode::kRecord || count == 0) return nullptr;
  // The last record's offset, and the position after it, within reach.
  const std::int64_t last =
      std::int64_t{channel->record_position} + static_cast<std::int64_t>(count) - 1;
  // From position 10, 5 records end with position 14 and leave the channel at 15. The sum is made
  // in 64 bits, so a large count cannot overflow it.
  if (last >= std::numeric_limits<std::int32_t>::max() || !record_offset(*channel, last)) {
    return nullptr;
  }
  return channel;
}

// Makes no range check: the count must be one that record_run_channel accepted at this position.
void advance_records(Channel& channel, std::size_t count) {
  channel.record_position += static_cast<std::int32_t>(count);
  channel.more_data = true;
}

std::int16_t end_of_file_test(Run& run, std::int16_t number, CallSite site) {
  enter_service(run, site);
  Channel& channel = open_channel_or_raise(run, number);
  if (channel.device_code != 0) device_end_of_file_test(run, channel);
  // Sequential input and record channels pass on to the shared test; output has nothing to read.
  if (channel.mode == channel_mode::kOutput) raise_run_time_error(run, error_number::kBadFileMode);
  ChannelReads reads{run};
  return input_end_of_file_test(reads, channel);
}

void close_channels(Run& run, std::initializer_list<std::int16_t> numbers, CallSite site) {
  enter_service(run, site);
  if (numbers.size() == 0) {
    close_all_channels(run);
    return;
  }
  // Numbers that are out of range, not open or listed twice are passed over. An error in one close
  // leaves the numbers after it open.
  for (const std::int16_t number : numbers) {
    if (find_channel(run, number) != nullptr) close_channel(run, static_cast<std::uint8_t>(number));
  }
}

// Forgets the channel without closing its DOS handle, which stays the caller's task. The recent
// entries go first, since the erase would leave their pointers dangling.
void release_channel(Run& run, std::uint8_t number) {
  for (auto& entry : run.channels.recent) {
    if (entry.first == number) entry = {0, nullptr};
  }
  run.channels.open.erase(number);
}

void raise_short_write(Run& run, std::uint8_t number) {
  const Channel& channel = run.channels.open.at(number);
  // Both values are copied out because the release below destroys the channel that the reference
  // names.
  const bool device = channel.character_device;
  const std::uint16_t handle = channel.handle;
  release_channel(run, number);
  run.dos.close(handle);
  raise_run_time_error(run, device ? error_number::kDeviceIoError : error_number::kDiskFull);
}

// Starts from the first entry each time, because close_channel erases the one it closes. An error
// ends the loop with the remaining channels still open.
void close_all_channels(Run& run) {
  while (!run.channels.open.empty()) close_channel(run, run.channels.open.begin()->first);
}

// The reference returned is good only until the channel is released.
Channel& sequential_input_channel(Run& run, std::int16_t number, CallSite site) {
  enter_service(run, site);
  Channel& channel = open_channel_or_raise(run, number);
  if (channel.mode != channel_mode::kSequentialInput) {
    raise_run_time_error(run, error_number::kBadFileMode);
  }
  return channel;
}

}  // namespace dirarad
