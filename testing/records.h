// The bytes the tests expect, built byte by byte: the records of the
// tests' files and the usage screen's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirarad::testing {

// A tag record: the text, at most 65 bytes, padded with spaces to 65.
std::string tag_record(std::string_view text);

// A rumours record of 256 bytes: the length byte (the text's length unless
// given), the text from byte 1, and zeros after it.
std::string rumours_record(std::string_view text,
                           std::optional<std::uint8_t> length = std::nullopt);

// The usage screen's twelve lines, written out here apart from the
// program's own table, so that a change to the one the program shows fails
// a test.
std::vector<std::string> usage_screen_lines();

// The usage screen as standard output receives it: its twelve lines, each
// ended by CR LF.
std::string usage_screen_text();

}  // namespace dirarad::testing
