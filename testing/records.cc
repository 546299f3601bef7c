/*
 * Builds the bytes that tests compare with the program's files and screen. Each record builder
 * refuses text that does not fit and returns a string of exactly the record's size; the screen's
 * text is joined from its list of lines, so the two forms agree.
 */
#include "testing/records.h"

#include <stdexcept>

namespace dirarad::testing {

namespace {

constexpr std::size_t kTagRecordSize = 65;
constexpr std::size_t kRumoursRecordSize = 256;

}  // namespace

std::string tag_record(std::string_view text) {
  if (text.size() > kTagRecordSize) throw std::length_error("a tag record holds 65 bytes");
  std::string record(text);
  record.resize(kTagRecordSize, ' ');
  return record;
}

std::string rumours_record(std::string_view text, std::optional<std::uint8_t> length) {
  // Byte 0 holds the length, which leaves 255 bytes for the text: 255 pass here, 256 throw.
  if (text.size() >= kRumoursRecordSize) {
    throw std::length_error("a rumours record holds 255 bytes of text");
  }
  std::string record(kRumoursRecordSize, '\0');
  // A given length is not checked against the text, so the two may disagree: "abc" with 200 puts
  // 200 in byte 0.
  record[0] = static_cast<char>(length.value_or(static_cast<std::uint8_t>(text.size())));
  record.replace(1, text.size(), text);
  return record;
}

std::vector<std::string> usage_screen_lines() {
  return {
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
}

std::string usage_screen_text() {
  std::string screen;
  for (const std::string& line : usage_screen_lines()) {
    screen += line;
    screen += "\r\n";
  }
  return screen;
}

}  // namespace dirarad::testing
