// The converter's door in the DOS mode: the DOS services' channels that
// the run driver opened, the input on channel 1 and the tag file on
// channel 2, each reached from the converter's own call site; a kept
// tagline is shown on the console before its record is written.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/buffered_lines.h"
#include "convert/converter_door.h"
#include "services/sequential_input.h"

namespace dirarad {

struct Run;

class DosDoor final : public ConverterDoor {
 public:
  // Over the run's input and tag channels, both open.
  explicit DosDoor(Run& run);

  bool input_ended() override;
  Channel& list_input() override;
  bool read_next_block(Channel& input) override { return dirarad::read_next_block(run_, input); }
  std::span<const unsigned char> read_bytes_one_by_one(
      Channel& input, std::span<unsigned char> into, std::span<const unsigned char> stop) override {
    return dirarad::read_bytes_one_by_one(run_, input, into, stop);
  }
  void read_record(std::span<unsigned char> record) override;
  void write_record(const TagRecord& record, const Echo& echo) override;
  // The DOS program drops a long tagline without a word.
  void tagline_dropped(std::string_view) override {}
  bool convert_whole_lines(std::string& room) override;
  bool convert_whole_records() override;

 private:
  // Whether taglines may go in batches: the input is read through its
  // channel, and the host has not made a batch's writes one by one.
  bool batches_allowed() const;
  void note(Batch batch) {
    if (batch == Batch::kRefused) batches_ = false;
  }

  Run& run_;
  bool batches_;
  BufferedLines buffered_;
};

}  // namespace dirarad
