// The Linux mode's command line, GNU style: options and files in any
// order, a value after "=" or as the next argument, short options bundled,
// no abbreviations, "--" ending the options, the last -o winning.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirarad {

// Whether an argument selects the Linux mode: --linux, --list, --rumours,
// --verbose, --quiet, --output or --encoding (with "=VALUE" or not),
// spelled in full, anywhere. The arguments are scanned as the mode parses
// them: the value of -o, --output or --encoding (alone or ending a bundle
// such as -vo) does not count, nor does anything after "--".
bool selects_linux_mode(std::span<const std::string_view> arguments);

struct LinuxOptions {
  bool help = false;
  bool version = false;
  bool rumours = false;
  bool list = false;  // tag files listed as a tagline list
  bool verbose = false;
  bool quiet = false;                   // no warnings
  std::optional<std::string> output;    // "-" for standard output
  std::optional<std::string> encoding;  // as given
  std::vector<std::string> files;       // none: standard input
};

// The options, or what is wrong with the command line (the text between
// "dirarad: " and "; see ...").
struct ParsedOptions {
  LinuxOptions options;
  std::string wrong;
};

// arguments: those after the program's name.
ParsedOptions parse_linux_options(std::span<const std::string_view> arguments);

}  // namespace dirarad
