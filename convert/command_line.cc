/*
 * Turns the raw command tail into upper-cased text, from which the file name and the mode are then
 * taken independently.
 */
#include "convert/command_line.h"

#include "dos/dos_name_rules.h"

namespace dirarad {

std::string command_text(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string text;
  for (std::size_t i = start; i < tail.size(); ++i) {
    const auto byte = static_cast<unsigned char>(tail[i]);
    if (byte == '\r' || byte == 0) break;
    text += static_cast<char>(dos_upper(byte));
  }
  return text;
}

std::string input_file_name(std::string_view command_text) {
  // With no space, find gives npos and the whole text is the name.
  return std::string(command_text.substr(0, command_text.find(' ')));
}

ConversionMode conversion_mode(std::string_view command_text) {
  // Text from command_text is upper-cased already, so /e counts too.
  return command_text.find("/E") != std::string_view::npos ? ConversionMode::kRumours
                                                           : ConversionMode::kTaglineList;
}

}  // namespace dirarad
