// The hints on standard error: what a Linux user is told after a run of the
// DOS program about a list, a command line or a name made the Linux way.
// Each is one line beginning "dirarad: "; they never change the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dirarad {

// The input's open that a run-time error broke off.
struct BrokenInputOpen {
  std::uint8_t error = 0;
  std::string name;  // the normalised name when the open came that far, else as derived
  bool name_holds_a_tab = false;  // the name as derived
  bool working_directory_too_long = false;
};

// What the hints are made from, gathered once the run is over.
struct HintFacts {
  bool help_asked = false;   // `dirarad --help` alone
  std::string command_text;  // the run's, empty for the usage screen
  bool argument_held_a_space = false;
  bool bare_line_feeds = false;  // the tagline list's bytes
  bool utf8 = false;
  std::optional<BrokenInputOpen> broken_input_open;
  std::string created_input;  // the normalised name of an input that the run created
};

// What an error raised at the input's open means, in words.
std::string_view open_error_words(std::uint8_t error);

// The hint lines, each ended by LF, in their order. Names are shown for a
// terminal whose character set is UTF-8 when utf8_names holds.
std::string hint_lines(const HintFacts& facts, bool utf8_names);

}  // namespace dirarad
