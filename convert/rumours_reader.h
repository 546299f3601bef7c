// The rumours file of the Ezycom package: 256-byte records of a length byte
// and a 70-byte text area whose colour codes are stripped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dirarad {

inline constexpr std::int16_t kRumoursRecordLength = 256;
inline constexpr std::size_t kRumoursTextArea = 70;

using RumoursRecord = std::array<unsigned char, kRumoursRecordLength>;

// The text without its colour codes: a bar and the byte after it when that
// byte is above 64, else the bar and the two bytes after it (as far as the
// text has them).
std::string strip_colour_codes(std::string_view text);
void strip_colour_codes(std::string_view text, std::string& stripped);
// The same into out, which has room for the text and may be the text
// itself; the length of the result.
std::size_t strip_colour_codes(std::string_view text, char* out);

// The text of a record: the first min(L, 70) bytes after its length byte L.
std::string_view rumours_text(std::span<const unsigned char> record);

// Reads the door's next record; its stripped text into tagline. Door: see
// convert/converter_door.h.
template <typename Door>
void read_next_rumours_tagline(Door& door, std::string& tagline);
// Reads the door's next record into record; its text, stripped there in
// place.
template <typename Door>
std::string_view read_next_rumours_tagline(Door& door, RumoursRecord& record);

}  // namespace dirarad
