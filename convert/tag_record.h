// The tag file "VARO.TAG": a headerless sequence of 65-byte tag records,
// each a trimmed tagline left-justified and padded with spaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dirarad {

struct Run;

inline constexpr std::string_view kTagFileName = "VARO.TAG";
inline constexpr std::size_t kTagRecordLength = 65;
inline constexpr std::int16_t kTagChannel = 2;

using TagRecord = std::array<unsigned char, kTagRecordLength>;

// The tagline without its leading and trailing spaces (byte 32 only).
std::string_view trimmed_text(std::string_view tagline);

// The record of a trimmed text that fits one: the text, then spaces to the
// record's end, into the record's kTagRecordLength bytes at into.
void make_record_image(std::string_view text, unsigned char* into);

// Trims and tests the tagline; an accepted one is shown as a console line
// and then written as the next record of channel 2. A rejected one has no
// effect at all.
void write_tagline(Run& run, std::string_view tagline);
// The same, for a tagline known to hold no byte 0, CR or LF: its echo goes
// out with no look at its bytes, and as it stands, with no copy, when the CR
// LF of its line end follows it in memory.
void write_plain_tagline(Run& run, std::string_view tagline, bool line_end_follows);

}  // namespace dirarad
