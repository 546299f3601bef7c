#include "services/sequential_input.h"

#include "services/channel_errors.h"
#include "services/run.h"

namespace dirarad {

bool read_next_block(Run& run, Channel& channel) {
  const DosResult result =
      run.dos.read(channel.handle, {channel.buffer.data(), channel.record_length});
  if (!result.ok()) raise_transfer_error(run, channel);
  if (result.value == 0) {
    channel.more_data = false;
    return false;
  }
  channel.count = result.value;
  channel.buffer_position = 0;
  return true;
}

std::int16_t sequential_end_of_file_test(Run& run, Channel& channel) {
  if (!next_byte(run, channel)) return -1;
  step_back(channel);
  return 0;
}

}  // namespace dirarad
