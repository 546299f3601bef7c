// The converter's door in the Linux mode: the user's files are its input,
// read as a tagline list's blocks or a rumours file's records, and the new
// output is its tag file. No echo: each tagline written or dropped is
// counted instead, and told where the user needs to know (a dropped one, a
// character that became '?'). Every tagline read comes to a record written
// or a drop, and those count the passes of the converter's loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/converter_door.h"
#include "linux_mode/inputs.h"
#include "linux_mode/messages.h"
#include "linux_mode/replaced_output.h"

namespace dirarad {

class LinuxDoor final : public ConverterDoor {
 public:
  // rumours: the inputs are rumours files, read a record at a time.
  LinuxDoor(Inputs& inputs, ReplacedOutput& output, Messages& messages, bool rumours);

  std::uint64_t written() const { return written_; }
  std::uint64_t dropped() const { return dropped_; }
  // Where the tagline being read comes from.
  InputPlace place() const { return inputs_.place_of(pass_); }

  bool input_ended() override;
  Channel& list_input() override { return input_; }
  bool read_next_block(Channel& input) override;
  void read_record(std::span<unsigned char> record) override;
  void write_record(const TagRecord& record, const Echo& echo) override;
  void tagline_dropped(std::string_view text) override;
  // The lines that the inputs give whole, written or dropped as the
  // converter's reader and record writer do them.
  bool convert_whole_lines(std::string& room) override;

 private:
  // The pass's tagline has been written, or dropped with this trimmed
  // length: the next pass reads the next one.
  void end_pass(std::optional<std::size_t> dropped_length);
  // Lines taken whole at once, written or dropped as the record writer
  // does them, their records in one write.
  void write_whole_lines(std::span<const WholeLine> lines);

  Inputs& inputs_;
  ReplacedOutput& output_;
  Messages& messages_;
  // The input as the converter reads it, from a file that DOS never saw.
  Channel input_;
  // A line taken whole by the end-of-file test, for convert_whole_lines.
  std::optional<std::span<const unsigned char>> whole_line_;
  // Their records, with a record's length to spare for the copies.
  std::vector<unsigned char> records_;
  unsigned lines_until_batch_ = 0;  // before lines taken at once are asked for
  std::uint64_t pass_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace dirarad
