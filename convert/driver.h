// The run driver: the converter's own program and the whole of its control
// flow, from the command text to the last tag record.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dirarad {

struct Run;

inline constexpr std::array<std::string_view, 12> kUsageScreen{
    "",
    "This program creates a tagline file for the VARO full screen editor.",
    "The output file will be VARO.TAG in the current directory.",
    "If VARO.TAG exists, it will be overwritten.",
    "",
    "Usage: DIRARAD inputfile [/E]",
    "",
    "Input file is assumed to be straight ascii, one tagline per line.",
    "Taglines will be left-justified. Lines over 65 chars are ignored.",
    "Use a '/E' on the command line to convert an Ezycom Rumours file.",
    "(Colour codes will be stripped) eg.'DIRARAD RUMOURS.BBS /E'",
    "",
};

// The channels that the driver opens: the input, tagline list or rumours
// file, and the tag file.
inline constexpr std::int16_t kInputChannel = 1;
inline constexpr std::int16_t kTagChannel = 2;

// Runs once, after the start-up; it leaves through the end of the run or a
// run-time error.
void run_driver(Run& run);

}  // namespace dirarad
