/*
 * Builds a DOS command tail from the host's arguments, leaving out the program name. Arguments are
 * joined by single spaces, and slashes become backslashes except in switches.
 */
#include "platform/linux_dos/command_tail.h"

#include <algorithm>

namespace dirarad {

namespace {

constexpr std::size_t kLongestCommandTail = 126;

bool is_letter_or_digit(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

}  // namespace

// Spaces around the word are ignored. /s is a switch; /usr/bin is not, because of its second
// slash, and neither is a lone slash.
bool is_switch(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view word = argument.substr(first, argument.find_last_not_of(' ') - first + 1);
  return word.size() >= 2 && word.front() == '/' &&
         std::all_of(word.begin() + 1, word.end(),
                     [](char c) { return is_letter_or_digit(static_cast<unsigned char>(c)); });
}

bool only_argument(int argc, const char* const* argv, std::string_view word) {
  return argc == 2 && argv[1] == word;
}

std::string command_tail_of(int argc, const char* const* argv) {
  // Only a lone --help gives an empty tail; beside other arguments it is passed on as text.
  if (only_argument(argc, argv, "--help")) return {};
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    // What follows a CR never reaches the tail, so it has no say in
    // whether the argument is a switch.
    std::string_view argument(argv[i]);
    const std::size_t cr = argument.find('\r');
    argument = argument.substr(0, cr);
    const std::size_t start = tail.size();
    tail += argument;
    if (!is_switch(argument)) {
      // Starting at this argument leaves earlier switches alone: /s /tmp/a becomes /s \tmp\a.
      std::replace(tail.begin() + static_cast<std::ptrdiff_t>(start), tail.end(), '/', '\\');
    }
    if (cr != std::string_view::npos) break;
  }
  // The cut may fall inside an argument.
  if (tail.size() > kLongestCommandTail) tail.resize(kLongestCommandTail);
  return tail;
}

}  // namespace dirarad
