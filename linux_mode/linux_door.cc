#include "linux_mode/linux_door.h"

#include <optional>

#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "services/channels.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

// A tagline list's blocks: far larger than the DOS program's, so that few
// lines span two and each block's reads cost little a line. A line that a
// block holds whole, with the byte after its CR, still has fewer bytes
// than the longest text: the joins that end a longer line with 14 are made
// for every line that spans two blocks, as in the DOS program.
constexpr std::uint16_t kListBlockSize = 32 * 1024;
static_assert(kListBlockSize - 2 <= kLongestText);

// The lines taken one at a time before lines taken at once are asked for
// again, once none came.
constexpr unsigned kLinesBetweenBatches = 16;

}  // namespace

LinuxDoor::LinuxDoor(Inputs& inputs, ReplacedOutput& output, Messages& messages, bool rumours)
    : inputs_(inputs), output_(output), messages_(messages) {
  input_.more_data = true;
  if (rumours) {
    input_.mode = channel_mode::kRecord;
    input_.record_length = kRumoursRecordLength;
  } else {
    input_.mode = channel_mode::kSequentialInput;
    input_.record_length = kListBlockSize;
    input_.buffer.resize(kListBlockSize);
  }
}

bool LinuxDoor::input_ended() {
  // Once the block buffer has handed out all it holds, a line that the
  // inputs give whole is the data that follows: it skips the buffer.
  if (!whole_line_ && input_.more_data && input_.buffer_position == input_.count) {
    whole_line_ = inputs_.whole_line();
  }
  return !whole_line_ && input_end_of_file_test(*this, input_) != 0;
}

bool LinuxDoor::convert_whole_lines(std::string&) {
  if (!whole_line_) return false;
  do {
    const auto* text = reinterpret_cast<const char*>(whole_line_->data());
    // As the reader hands it over: plain, since whole_line holds no CR,
    // LF or byte 0.
    write_list_line(static_cast<ConverterDoor&>(*this),
                    ListLine{{text, whole_line_->size()}, true, false});
    whole_line_.reset();
    if (lines_until_batch_ > 0) {
      --lines_until_batch_;
    } else {
      bool took = false;
      for (std::span<const WholeLine> lines = inputs_.whole_lines(); !lines.empty();
           lines = inputs_.whole_lines()) {
        write_whole_lines(lines);
        took = true;
      }
      // The lines that follow are likely of the same kind (a list that is
      // not UTF-8 gives none at once): asked again a few lines on.
      if (!took) lines_until_batch_ = kLinesBetweenBatches;
    }
    whole_line_ = inputs_.whole_line();
  } while (whole_line_);
  return true;
}

void LinuxDoor::write_whole_lines(std::span<const WholeLine> lines) {
  records_.resize((lines.size() + 1) * kTagRecordLength);
  unsigned char* record = records_.data();
  for (const WholeLine& line : lines) {
    const std::string_view text =
        trimmed_text({reinterpret_cast<const char*>(line.text.data()), line.text.size()});
    if (text.size() > kTagRecordLength) {
      ++dropped_;
      messages_.dropped(place(), text.size(), line.length_change);
    } else {
      make_record_image_in_slack(text, record);
      record += kTagRecordLength;
      ++written_;
    }
    ++pass_;
  }
  output_.write({records_.data(), static_cast<std::size_t>(record - records_.data())});
}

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
