#include "convert/tagline_list_reader.h"

#include <array>
#include <string_view>

#include "services/run_error.h"
#include "services/sequential_input.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

// The bytes of a line, gathered a piece at a time so that a long line
// costs one join per piece and not one per byte.
class LineBuilder {
 public:
  explicit LineBuilder(Run& run) : run_(run) {}

  void store(unsigned char byte) {
    piece_[length_++] = byte;
    if (length_ == piece_.size()) join();
  }

  std::string finish() {
    join();
    return std::move(line_);
  }

 private:
  void join() {
    join_text(run_, line_, {reinterpret_cast<const char*>(piece_.data()), length_});
    length_ = 0;
  }

  Run& run_;
  std::string line_;
  std::array<unsigned char, kPieceLength> piece_{};
  std::size_t length_ = 0;
};

}  // namespace

std::string read_next_tagline(Run& run, std::int16_t number) {
  Channel& channel = sequential_input_channel(run, number);
  auto byte = next_byte(run, channel);
  if (!byte) raise_run_time_error(run, error_number::kInputPastEndOfFile);

  LineBuilder line(run);
  bool after_line_feed = false;
  for (; byte; byte = next_byte(run, channel)) {
    const unsigned char b = *byte;
    if (b == 0) {
      after_line_feed = false;
      continue;
    }
    if (b == kCarriageReturn && !after_line_feed) {
      // A CR LF is one line end; any other byte after the CR begins the
      // next line.
      if (const auto next = next_byte(run, channel); next && *next != kLineFeed) {
        step_back(channel);
      }
      break;
    }
    line.store(b);
    after_line_feed = b == kLineFeed;
  }
  return line.finish();
}

}  // namespace dirarad
