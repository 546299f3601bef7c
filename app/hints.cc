/*
 * Builds the hint text, one string of no, one or several lines, from facts gathered after the run;
 * the caller does the writing. hint_lines decides which hints apply and in what order, and the
 * helpers word them: naming for a hint that begins with a name, broken_open_hint for a line put
 * together from clauses. Names pass through shown_name before they enter a line, and the first
 * word of the command text is judged as the input file's name.
 */
#include "app/hints.h"

#include "convert/command_line.h"
#include "platform/charset/shown_name.h"
#include "platform/linux_dos/command_tail.h"
#include "services/messages.h"
#include "services/run_error.h"

namespace dirarad {

namespace {

constexpr std::string_view kHelpHint =
    "dirarad: Linux paths, line ends and character sets: see dirarad --linux --help\n";
constexpr std::string_view kLineFeedHint =
    "dirarad: a bare LF is part of a tagline here: dirarad --linux FILE reads Linux line ends, "
    "see dirarad(1)\n";
constexpr std::string_view kUtf8Hint =
    "dirarad: the input looks like UTF-8; VARO.TAG holds code page 437 bytes: "
    "dirarad --linux FILE converts it, see dirarad(1)\n";
constexpr std::string_view kSwitchAsNameHint =
    " was taken as the input file's name: put switches after the name\n";
constexpr std::string_view kOptionAsNameHint =
    " was taken as the input file's name: options belong to the Linux mode, see dirarad --linux "
    "--help; dirarad --help shows the usage\n";
constexpr std::string_view kCreatedHint = " did not exist and was created empty: check the name\n";
constexpr std::string_view kDashEHint =
    "dirarad: -e is not a switch here: the rumours switch is /e\n";
constexpr std::string_view kSpaceInAnArgument = "; a space inside an argument ends a DOS name";
constexpr std::string_view kTabInTheName = "; a tab is not allowed in a DOS name";
constexpr std::string_view kLongWorkingDirectory =
    "; the working directory's path is too long for a DOS name";
constexpr std::string_view kLinuxMode = "; dirarad --linux FILE opens any Linux path\n";

// A Linux option as DOS's first word: its name. -e has a hint of its own.
bool is_linux_option(std::string_view word) {
  // A lone "-" does not count, and only the capital "-E" is excepted, the form that hint_lines
  // searches the command text for.
  return word.size() > 1 && word.front() == '-' && word != "-E";
}

// "dirarad: WORD" and the rest of the line.
std::string naming(std::string_view word, std::string_view rest, bool utf8_names) {
  return "dirarad: " + shown_name(word, utf8_names) + std::string(rest);
}

// The words of the command text, which only byte 32 separates.
bool holds_word(std::string_view text, std::string_view word) {
  // Without a further space, find answers npos, which min turns into the text's size: the last
  // word ends there and start then passes the size. For "A -E" the words are [0, 1) and [2, 4),
  // and the second matches "-E".
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (text.substr(start, end - start) == word) return true;
    start = end + 1;
  }
  return false;
}

std::string broken_open_hint(const BrokenInputOpen& open, bool argument_held_a_space,
                             bool utf8_names) {
  std::string line = "dirarad: cannot open ";
  line += shown_name(open.name, utf8_names);
  line += " (";
  line += open_error_words(open.error);
  line += ')';
  // Each clause brings its own "; " in front and only kLinuxMode ends in LF, so a clause can be
  // left out freely but kLinuxMode must come last.
  if (argument_held_a_space) line += kSpaceInAnArgument;
  if (open.name_holds_a_tab) line += kTabInTheName;
  if (open.working_directory_too_long) line += kLongWorkingDirectory;
  line += kLinuxMode;
  return line;
}

}  // namespace

std::string_view open_error_words(std::uint8_t error) {
  namespace e = error_number;
  switch (error) {
    case e::kFileNotFound:
      return "not found";
    case e::kPathNotFound:
      return "a directory on the way not found";
    case e::kBadFileName:
      return "not a DOS name: 8.3 parts, no tab and none of + , ; = [ ] | \" < >";
    case e::kPathFileAccessError:
      return "a directory, a file that may not be read, or a missing rumours file that could "
             "not be created";
    case e::kPermissionDenied:
      return "a read-only file system";
    case e::kBadFileMode:
      return "a device that cannot be read";
    case e::kDeviceUnavailable:
      return "a device that cannot be read, or a drive other than C:";
    case e::kOutOfMemory:
      return "not enough memory";
    case e::kDeviceIoError:
    case e::kDiskNotReady:
      return "a device or disk failure";
    default:
      // An error without words of its own here gets the general run-time message for its number.
      return run_time_error_message(error);
  }
}

std::string hint_lines(const HintFacts& facts, bool utf8_names) {
  // Asking for help alone gives this one line, whatever else the facts hold.
  if (facts.help_asked) return std::string(kHelpHint);
  std::string lines;
  if (facts.bare_line_feeds) lines += kLineFeedHint;
  if (facts.utf8) lines += kUtf8Hint;
  const std::string first_word = input_file_name(facts.command_text);
  if (is_switch(first_word)) lines += naming(first_word, kSwitchAsNameHint, utf8_names);
  // The open's failure follows from the option taken as a name, which says why.
  const bool option_as_name = is_linux_option(first_word);
  if (option_as_name) lines += naming(first_word, kOptionAsNameHint, utf8_names);
  if (!facts.created_input.empty()) {
    lines += naming(facts.created_input, kCreatedHint, utf8_names);
  }
  // In the rumours mode a -E goes unmentioned; in another mode it may stand anywhere in the
  // command text, not just first.
  if (conversion_mode(facts.command_text) != ConversionMode::kRumours &&
      holds_word(facts.command_text, "-E")) {
    lines += kDashEHint;
  }
  if (facts.broken_input_open && !option_as_name) {
    lines += broken_open_hint(*facts.broken_input_open, facts.argument_held_a_space, utf8_names);
  }
  return lines;
}

}  // namespace dirarad
