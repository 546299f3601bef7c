#include "convert/rumours_reader.h"

#include <algorithm>
#include <cstring>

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
  result.resize(text.size());
  result.resize(strip_colour_codes(text, result.data()));
}

std::size_t strip_colour_codes(std::string_view text, char* out) {
  // Whatever precedes the first bar holds no bar, so the search that starts
  // again from the first byte after each removal goes on where it stopped.
  // The runs between the codes move down, never up: out may be the text.
  const std::size_t size = text.size();
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < size) {
    const void* const found = std::memchr(text.data() + i, kBar, size - i);
    const std::size_t bar =
        found == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::memmove(out + kept, text.data() + i, bar - i);
    kept += bar - i;
    if (bar == size) break;
    const bool high = bar + 1 < size && static_cast<unsigned char>(text[bar + 1]) > kHighestLowByte;
    i = std::min(size, bar + (high ? 2 : 3));
  }
  return kept;
}

std::string_view rumours_text(std::span<const unsigned char> record) {
  const std::size_t length = std::min<std::size_t>(record[0], kRumoursTextArea);
  return {reinterpret_cast<const char*>(record.data() + 1), length};
}

void read_next_rumours_tagline(Run& run, std::int16_t number, std::string& tagline) {
  RumoursRecord record;
  tagline.assign(read_next_rumours_tagline(run, number, record));
}

std::string_view read_next_rumours_tagline(Run& run, std::int16_t number, RumoursRecord& record) {
  record_read(run, number, record, site::kReadRumour);
  const std::string_view text = rumours_text(record);
  char* const out = reinterpret_cast<char*>(record.data() + 1);
  return {out, strip_colour_codes(text, out)};
}

}  // namespace dirarad
