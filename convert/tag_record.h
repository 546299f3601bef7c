// The tag file "VARO.TAG": a headerless sequence of 65-byte tag records,
// each a trimmed tagline left-justified and padded with spaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace dirarad {

struct ListLine;

inline constexpr std::string_view kTagFileName = "VARO.TAG";
inline constexpr std::size_t kTagRecordLength = 65;

using TagRecord = std::array<unsigned char, kTagRecordLength>;

// The tagline without its leading and trailing spaces (byte 32 only).
// Inline: the record writer compiled for each door runs it once a tagline.
inline std::string_view trimmed_text(std::string_view tagline) {
  std::size_t end = tagline.size();
  while (end > 0 && tagline[end - 1] == ' ') --end;
  std::size_t start = 0;
  while (start < end && tagline[start] == ' ') ++start;
  return tagline.substr(start, end - start);
}

// The record of a trimmed text that fits one: the text, then spaces to the
// record's end, into the record's kTagRecordLength bytes at into.
void make_record_image(std::string_view text, unsigned char* into);

inline constexpr auto kRecordOfSpaces = [] {
  TagRecord spaces{};
  spaces.fill(' ');
  return spaces;
}();

// make_record_image where a record's length may be read from the text's
// start and a record's length of room follows the record: two copies of a
// fixed length, a few moves each, not a loop or a call; the spaces write
// over what the first put past the text, and a next record over the rest.
// Inline: the batches of whole lines make each of their records so.
inline void make_record_image_in_slack(std::string_view text, unsigned char* into) {
  std::memcpy(into, text.data(), kTagRecordLength);
  std::memcpy(into + text.size(), kRecordOfSpaces.data(), kTagRecordLength);
}

// Trims and tests the tagline; an accepted one is shown as a console line
// and then written as the tag file's next record. A rejected one is only
// told to the door. Door: see convert/converter_door.h.
template <typename Door>
void write_tagline(Door& door, std::string_view tagline);
// The same for a line of a tagline list: a plain one's echo goes out with
// no look at its bytes, and as it stands, with no copy, when the CR LF of
// its line end follows it in memory.
template <typename Door>
void write_list_line(Door& door, const ListLine& line);

}  // namespace dirarad
