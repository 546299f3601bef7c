// The command line: the command text built from the DOS command tail, and
// the input file name and conversion mode derived from it.
#pragma once

#include <string>
#include <string_view>

namespace dirarad {

enum class ConversionMode { kTaglineList, kRumours };

// Leading spaces skipped, the bytes up to the first CR or byte 0, "a" to
// "z" upper-cased. A tab is text; trailing spaces and tabs stay.
std::string command_text(std::string_view tail);

// The command text up to its first space: only byte 32 separates.
std::string input_file_name(std::string_view command_text);

// Rumours mode when "/E" stands anywhere in the command text.
ConversionMode conversion_mode(std::string_view command_text);

}  // namespace dirarad
