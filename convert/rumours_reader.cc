#include "convert/rumours_reader.h"

#include <algorithm>
#include <cstring>

#include "convert/converter_door.h"
#include "convert/dos_door.h"

namespace dirarad {

namespace {

constexpr unsigned char kBar = '|';
constexpr unsigned char kHighestLowByte = '@';

// Inlined into the reader compiled for each door too: it runs once a
// record.
[[gnu::always_inline]] inline std::size_t strip_into(std::string_view text, char* out) {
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

std::size_t strip_colour_codes(std::string_view text, char* out) { return strip_into(text, out); }

std::string_view rumours_text(std::span<const unsigned char> record) {
  const std::size_t length = std::min<std::size_t>(record[0], kRumoursTextArea);
  return {reinterpret_cast<const char*>(record.data() + 1), length};
}

template <typename Door>
void read_next_rumours_tagline(Door& door, std::string& tagline) {
  RumoursRecord record;
  tagline.assign(read_next_rumours_tagline(door, record));
}

template <typename Door>
std::string_view read_next_rumours_tagline(Door& door, RumoursRecord& record) {
  door.read_record(record);
  const std::string_view text = rumours_text(record);
  char* const out = reinterpret_cast<char*>(record.data() + 1);
  return {out, strip_into(text, out)};
}

template void read_next_rumours_tagline(ConverterDoor&, std::string&);
template void read_next_rumours_tagline(DosDoor&, std::string&);
template std::string_view read_next_rumours_tagline(ConverterDoor&, RumoursRecord&);
template std::string_view read_next_rumours_tagline(DosDoor&, RumoursRecord&);

}  // namespace dirarad
