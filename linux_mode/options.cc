/*
 * Reads the command line twice over: a quick scan tells whether an argument selects the Linux
 * mode, and a full parse fills in the options. The parse walks the arguments once, sending each to
 * the file, long option or short option handling, and an option that needs a value may take the
 * next argument too. The first error ends it, with its text in wrong; the options gathered until
 * then are still returned. Combinations that contradict each other are checked only after a parse
 * without errors, so their order on the command line does not matter. The scan and the parser must
 * agree on which arguments are values.
 */
#include "linux_mode/options.h"

#include <algorithm>
#include <array>

#include "dos/dos_name_rules.h"
#include "platform/charset/character_set.h"
#include "platform/charset/shown_name.h"

namespace dirarad {

namespace {

// Matched against the whole argument, so --list=x does not select the mode, while the valued names
// below are matched up to the first "=".
constexpr std::array<std::string_view, 5> kSelectingFlags{"--linux", "--list", "--rumours",
                                                          "--verbose", "--quiet"};
constexpr std::array<std::string_view, 2> kSelectingValued{"--output", "--encoding"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Text of the command line in a message, escaped as names are: no byte of
// it reaches a terminal as a control.
std::string quoted(std::string_view text) {
  return "'" + shown_name(text, character_set_is_utf8()) + "'";
}

// Holds one parse: index_ is a member because value moves it past an argument taken as a value, so
// that the loop in parse does not see that argument again.
class Parser {
 public:
  explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  ParsedOptions parse() {
    bool options_ended = false;
    for (index_ = 0; index_ < arguments_.size() && parsed_.wrong.empty(); ++index_) {
      const std::string_view argument = arguments_[index_];
      // A lone "-" is taken as a file, and so is an empty argument, which file then refuses. After
      // "--" even a name such as -v is a file.
      if (options_ended || argument == "-" || !argument.starts_with("-")) {
        file(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        long_option(argument);
      } else {
        short_options(argument);
      }
    }
    return parsed_;
  }

 private:
  void file(std::string_view name) {
    if (name.empty()) {
      parsed_.wrong = "an empty file name";
      return;
    }
    parsed_.options.files.emplace_back(name);
  }

  // The value of an option: after "=" (inline) or the next argument.
  std::optional<std::string_view> value(std::string_view option,
                                        std::optional<std::string_view> inline_value) {
    if (inline_value) return inline_value;
    // The next argument is taken whatever it looks like: --output --quiet gives a file named
    // --quiet and does not set quiet.
    if (index_ + 1 < arguments_.size()) return arguments_[++index_];
    parsed_.wrong = "option " + quoted(option) + " needs a value";
    return std::nullopt;
  }

  // A value that names something, which may not be empty.
  std::optional<std::string> name(std::string_view option,
                                  std::optional<std::string_view> inline_value,
                                  std::string_view what) {
    const auto given = value(option, inline_value);
    if (!given) return std::nullopt;
    // Both --output= and --output followed by an empty argument end here; value lets them through,
    // as a value was given.
    if (given->empty()) {
      parsed_.wrong = "an empty " + std::string(what) + " for " + quoted(option);
      return std::nullopt;
    }
    return std::string(*given);
  }

  void output(std::string_view option, std::optional<std::string_view> inline_value) {
    // A later option overwrites an earlier one; a refused value leaves the earlier one as it was.
    if (auto file = name(option, inline_value, "file name")) parsed_.options.output = *file;
  }

  void encoding(std::string_view option, std::optional<std::string_view> inline_value) {
    if (auto set = name(option, inline_value, "character set name")) {
      parsed_.options.encoding = *set;
    }
  }

  void long_option(std::string_view argument) {
    const auto equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    std::optional<std::string_view> inline_value;
    // Only the first "=" divides: --output=a=b gives the value a=b.
    if (equals != std::string_view::npos) inline_value = argument.substr(equals + 1);
    if (option == "--output") return output(option, inline_value);
    if (option == "--encoding") return encoding(option, inline_value);
    bool* flag = nullptr;
    if (option == "--linux") {
      flag = &linux_;
    } else if (option == "--rumours") {
      flag = &parsed_.options.rumours;
    } else if (option == "--list") {
      flag = &parsed_.options.list;
    } else if (option == "--verbose") {
      flag = &parsed_.options.verbose;
    } else if (option == "--quiet") {
      flag = &parsed_.options.quiet;
    } else if (option == "--help") {
      flag = &parsed_.options.help;
    } else if (option == "--version") {
      flag = &parsed_.options.version;
    } else {
      parsed_.wrong = "unknown option " + quoted(option);
      return;
    }
    // Checked after the name, so an unknown option with a value is reported as unknown. Even an
    // empty value, as in --quiet=, is refused.
    if (inline_value) {
      parsed_.wrong = "option " + quoted(option) + " takes no value";
      return;
    }
    *flag = true;
  }

  void short_options(std::string_view argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const char letter = argument[i];
      const std::string option = std::string("-") + letter;
      if (letter == 'e') {
        parsed_.options.rumours = true;
      } else if (letter == 'v') {
        parsed_.options.verbose = true;
      } else if (letter == 'q') {
        parsed_.options.quiet = true;
      } else if (letter == 'o') {
        // The rest of the argument is the value, or the next argument is.
        std::optional<std::string_view> rest;
        // For -vofile the value is file; for -vo nothing is left, and value takes the next
        // argument. An "=" is not special here: -o=x gives =x.
        if (i + 1 < argument.size()) rest = argument.substr(i + 1);
        output(option, rest);
        return;
      } else {
        parsed_.wrong = "unknown option " + quoted(option);
        return;
      }
    }
  }

  std::span<const std::string_view> arguments_;
  std::size_t index_ = 0;
  bool linux_ = false;
  ParsedOptions parsed_;
};

}  // namespace

bool selects_linux_mode(std::span<const std::string_view> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Nothing before it selected the mode, and what follows can only be files.
    if (argument == "--") return false;
    if (argument == "-" || !argument.starts_with("-")) continue;
    if (argument.starts_with("--")) {
      if (is_one_of(kSelectingFlags, argument) ||
          is_one_of(kSelectingValued, argument.substr(0, argument.find('=')))) {
        return true;
      }
      // Other long options, --help and --version among them, neither select the mode nor end the
      // scan.
      continue;
    }
    // A bundle whose -o ends it takes the next argument as its value.
    if (argument.find('o') == argument.size() - 1) ++i;
  }
  return false;
}

ParsedOptions parse_linux_options(std::span<const std::string_view> arguments) {
  ParsedOptions parsed = Parser(arguments).parse();
  const LinuxOptions& options = parsed.options;
  // An error of the parse is kept rather than replaced by one about a combination.
  if (!parsed.wrong.empty()) return parsed;
  if (options.list && options.rumours) {
    parsed.wrong = "--list reads tag files, not rumours files";
  } else if (options.list && options.encoding &&
             equal_when_upper_cased(*options.encoding, "auto")) {
    parsed.wrong = "--list writes one character set: --encoding=auto is for tagline lists";
  } else if (options.encoding && options.rumours) {
    parsed.wrong = "--encoding is for tagline lists, not rumours files";
  }
  return parsed;
}

}  // namespace dirarad
