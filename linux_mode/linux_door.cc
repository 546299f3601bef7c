#include "linux_mode/linux_door.h"

#include <optional>

#include "convert/rumours_reader.h"
#include "services/channels.h"

namespace dirarad {

LinuxDoor::LinuxDoor(Inputs& inputs, ReplacedOutput& output, Messages& messages, bool rumours)
    : inputs_(inputs), output_(output), messages_(messages) {
  input_.more_data = true;
  if (rumours) {
    input_.mode = channel_mode::kRecord;
    input_.record_length = kRumoursRecordLength;
  } else {
    // A tagline list's blocks are as large as the DOS program's.
    input_.mode = channel_mode::kSequentialInput;
    input_.record_length = kDefaultBlockBufferSize;
    input_.buffer.resize(kDefaultBlockBufferSize);
  }
}

bool LinuxDoor::input_ended() { return input_end_of_file_test(*this, input_) != 0; }

bool LinuxDoor::read_next_block(Channel& input) {
  return take_block(input, inputs_.read({input.buffer.data(), input.record_length}));
}

void LinuxDoor::read_record(std::span<unsigned char> record) {
  end_record_read(input_, record, inputs_.read(record));
}

void LinuxDoor::write_record(const TagRecord& record, const Echo&) {
  output_.write(record);
  ++written_;
  end_pass(std::nullopt);
}

void LinuxDoor::tagline_dropped(std::string_view text) {
  ++dropped_;
  end_pass(text.size());
}

void LinuxDoor::end_pass(std::optional<std::size_t> dropped_length) {
  // A tagline's '?' is told before its drop.
  const LineNote note = inputs_.note_of(pass_);
  if (note.question_mark) {
    messages_.warning(place(), "a character became '?': code page 437 has no spelling of it");
  }
  if (dropped_length) messages_.dropped(place(), *dropped_length, note.length_change);
  ++pass_;
}

}  // namespace dirarad
