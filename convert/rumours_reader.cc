#include "convert/rumours_reader.h"

#include <algorithm>
#include <array>

#include "convert/call_sites.h"
#include "services/channels.h"

namespace dirarad {

namespace {

constexpr unsigned char kBar = '|';
constexpr unsigned char kHighestLowByte = '@';

}  // namespace

std::string strip_colour_codes(std::string_view text) {
  std::string stripped;
  strip_colour_codes(text, stripped);
  return stripped;
}

void strip_colour_codes(std::string_view text, std::string& result) {
  // Whatever precedes the first bar holds no bar, so the search that starts
  // again from the first byte after each removal goes on where it stopped.
  result.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != kBar) {
      result += static_cast<char>(byte);
      ++i;
      continue;
    }
    const bool high = i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) > kHighestLowByte;
    i = std::min(text.size(), i + (high ? 2 : 3));
  }
}

std::string_view rumours_text(std::span<const unsigned char> record) {
  const std::size_t length = std::min<std::size_t>(record[0], kRumoursTextArea);
  return {reinterpret_cast<const char*>(record.data() + 1), length};
}

void read_next_rumours_tagline(Run& run, std::int16_t number, std::string& tagline) {
  std::array<unsigned char, kRumoursRecordLength> record;
  record_read(run, number, record, site::kReadRumour);
  strip_colour_codes(rumours_text(record), tagline);
}

}  // namespace dirarad
