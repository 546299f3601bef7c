#include "linux_mode/linux_mode.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

#include "convert/call_sites.h"
#include "convert/list_lines.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "dos/ascii_case.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/input_is_output.h"
#include "linux_mode/inputs.h"
#include "linux_mode/linux_mode_dos.h"
#include "linux_mode/options.h"
#include "linux_mode/replaced_output.h"
#include "linux_mode/tag_list_run.h"
#include "platform/charset/character_set.h"
#include "platform/charset/shown_name.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr std::int16_t kInputChannel = 1;

constexpr std::string_view kHelp =
    "Usage: dirarad --linux [OPTION]... [FILE]...\n"
    "  or:  dirarad --list [-o FILE] [--encoding=NAME] [-v] [TAGFILE]...\n"
    "Build the VARO editor's tag file from tagline lists (or, with -e, Ezycom\n"
    "rumours files) made on Linux. The FILEs are read one after another; with\n"
    "no FILE, or when FILE is -, standard input is read.\n"
    "\n"
    "Lines may end in LF, CR LF or CR; a blank line is a blank tagline, as in the\n"
    "DOS program. UTF-8 and other character sets become code page 437. The tag\n"
    "file is replaced only when the run succeeds.\n"
    "With --list, the TAGFILEs (default: VARO.TAG) are listed back as a tagline\n"
    "list in UTF-8, one line a record, that this mode makes the same tag file of.\n"
    "\n"
    "  -o, --output=FILE     write the tag file to FILE (- for standard output);\n"
    "                        default: VARO.TAG in the working directory\n"
    "  -e, --rumours         the FILEs are Ezycom rumours files\n"
    "      --encoding=NAME   the lists' character set: auto (the default),\n"
    "                        utf-8, cp437, or another that iconv knows\n"
    "                        (auto reads a cp1252 list as cp437: name it)\n"
    "  -v, --verbose         say how many taglines were written and dropped\n"
    "  -q, --quiet           no warnings: only a failure is told\n"
    "      --list            list tag files; --encoding=cp437 for a DOS list\n"
    "      --linux           use this mode (any long option above does too)\n"
    "      --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 on success (warnings or not), 1 on a failure, 2 for a bad\n"
    "command line. See dirarad(1).\n";
constexpr std::string_view kVersion = "dirarad " DIRARAD_VERSION "\n";

int bad_command_line(std::string_view wrong) {
  write_standard_error("dirarad: " + std::string(wrong) + "; see 'dirarad --linux --help'\n");
  return kBadCommandLine;
}

// The lists' conversions, or why the character set is refused.
struct Conversions {
  ListEncoding encoding = ListEncoding::kAuto;
  std::unique_ptr<Cp437Conversion> utf8;
  std::unique_ptr<Cp437Conversion> other;
  std::string refused;
};

Conversions conversions_for(const std::optional<std::string>& name) {
  Conversions c;
  const std::string set = name.value_or("auto");
  std::string why;
  if (equal_ignoring_ascii_case(set, "cp437") || equal_ignoring_ascii_case(set, "ibm437")) {
    c.encoding = ListEncoding::kCp437;
    return c;
  }
  if (equal_ignoring_ascii_case(set, "auto") || equal_ignoring_ascii_case(set, "utf-8") ||
      equal_ignoring_ascii_case(set, "utf8")) {
    c.encoding = equal_ignoring_ascii_case(set, "auto") ? ListEncoding::kAuto : ListEncoding::kUtf8;
    c.utf8 = Cp437Conversion::open("utf-8", why);
  } else {
    c.encoding = ListEncoding::kOther;
    c.other = Cp437Conversion::open(set, why);
    if (c.other) c.utf8 = Cp437Conversion::open("utf-8", why);
  }
  if (!c.utf8) c.refused = "character set '" + set + "' refused: " + why;
  return c;
}

class Messages {
 public:
  // quiet: no warnings, for a nightly job whose mail should come only when
  // it fails; errors are still said.
  explicit Messages(bool quiet) : utf8_(character_set_is_utf8()), quiet_(quiet) {}

  void at(const InputPlace& place, std::string_view what) {
    begin(place);
    lines_.add(what);
    lines_.end_line();
  }
  void warning(const InputPlace& place, std::string_view what) {
    if (!quiet_) at(place, what);
  }
  // length: the trimmed tagline's bytes. The list's own count is told too
  // where the conversion changed it, so that a line the editor shows as 65
  // characters is not a mystery.
  void dropped(const InputPlace& place, std::size_t length, std::int64_t length_change) {
    if (quiet_) return;
    begin(place);
    lines_.add("tagline dropped: ");
    lines_.add(length);
    if (length_change == 0) {
      lines_.add(" characters, longer than 65");
    } else {
      lines_.add(" characters in code page 437, ");
      lines_.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(length) - length_change));
      lines_.add(" in the list");
    }
    lines_.end_line();
  }
  // A last line after the warnings before it.
  void last(std::string_view line) {
    lines_.add(line);
    lines_.flush();
  }
  std::string shown(std::string_view name) const { return shown_name(name, utf8_); }
  bool utf8() const { return utf8_; }

 private:
  bool utf8_;
  bool quiet_;
  StandardErrorLines lines_;
  std::string file_;        // of the last place told
  std::string shown_file_;  // as it was shown

  // "dirarad: FILE:NUMBER: ", the file's name shown once for its lines.
  void begin(const InputPlace& place) {
    if (place.file != file_) {
      file_ = place.file;
      shown_file_ = shown(file_);
    }
    lines_.add("dirarad: ");
    lines_.add(shown_file_);
    lines_.add(":");
    lines_.add(place.number);
    lines_.add(": ");
  }
};

struct Counts {
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
};

// The converter's loop over the input: each pass reads the next tagline
// and hands it to the record writer, as the DOS program's loop does; a
// tagline whose character became '?', or that the writer drops, is told
// with its place. pass is the tagline being read.
template <typename PassTagline>
Counts convert(Run& run, LinuxModeDos& dos, Inputs& inputs, PassTagline pass_tagline,
               std::uint64_t& pass, Messages& messages) {
  Counts counts;
  for (pass = 0; end_of_file_test(run, kInputChannel, site::kTestEndOfInput) == 0; ++pass) {
    const std::uint64_t before = dos.records_written();
    const std::string_view tagline = pass_tagline();
    const LineNote note = inputs.note_of(pass);
    if (note.question_mark) {
      messages.warning(inputs.place_of(pass),
                       "a character became '?': code page 437 has no spelling of it");
    }
    if (dos.records_written() != before) {
      ++counts.written;
      continue;
    }
    ++counts.dropped;
    messages.dropped(inputs.place_of(pass), trimmed_text(tagline).size(), note.length_change);
  }
  close_channels(run, {kInputChannel}, site::kCloseInput);
  close_channels(run, {kTagChannel}, site::kCloseTagFile);
  return counts;
}

int run_conversion(const LinuxOptions& options, const Conversions& conversions,
                   Messages& messages) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStandardInputName);
  const std::string output_name = options.output ? *options.output : default_output_name();
  // Refused before any file is read or made: the list would be lost.
  if (const auto same = input_that_is_output(files, output_name)) {
    messages.last("dirarad: " + messages.shown(*same) + ": input file is output file\n");
    return kFailed;
  }
  // The place of a line too long, kept past the inputs.
  std::optional<std::pair<std::string, std::uint64_t>> line_place;
  try {
    ReplacedOutput output(output_name);
    NoDisplay display;
    Counts counts;
    std::uint64_t pass = 0;
    if (options.rumours) {
      RumoursInputs inputs(files);
      LinuxModeDos dos(inputs, output);
      Run run(dos, display);
      run.frame.dos_version = dos.version();
      open_channel(run, kLinuxInputName, kInputChannel, kRumoursRecordLength,
                   channel_mode::kRecord);
      open_channel(run, kLinuxOutputName, kTagChannel, static_cast<std::int16_t>(kTagRecordLength),
                   channel_mode::kRecord);
      RumoursRecord record;
      counts = convert(
          run, dos, inputs,
          [&] {
            const std::string_view tagline = read_next_rumours_tagline(run, kInputChannel, record);
            write_tagline(run, tagline);
            return tagline;
          },
          pass, messages);
    } else {
      ListConversions list{conversions.encoding, conversions.utf8.get(), conversions.other.get()};
      ListInputs inputs(files, list);
      LinuxModeDos dos(inputs, output);
      Run run(dos, display);
      run.frame.dos_version = dos.version();
      open_channel(run, kLinuxInputName, kInputChannel, kDefaultRecordLength,
                   channel_mode::kSequentialInput);
      open_channel(run, kLinuxOutputName, kTagChannel, static_cast<std::int16_t>(kTagRecordLength),
                   channel_mode::kRecord);
      std::string room;
      ListLine line;
      try {
        counts = convert(
            run, dos, inputs,
            [&] {
              convert_next_line(run, room, line);
              return line.text;
            },
            pass, messages);
      } catch (const RunTimeError& error) {
        if (error.number == error_number::kOutOfStringSpace) {
          const InputPlace place = inputs.place_of(pass);
          line_place.emplace(place.file, place.number);
        }
        throw;
      }
    }
    output.commit();
    if (options.verbose) {
      const std::string shown =
          output_name == kStandardOutputName ? "standard output" : messages.shown(output_name);
      messages.last("dirarad: " + std::to_string(counts.written) + " taglines written, " +
                    std::to_string(counts.dropped) + " dropped, to " + shown + "\n");
    }
    return 0;
  } catch (const HostFailure& failure) {
    messages.last(host_failure_line(failure, messages.utf8()));
  } catch (const ClosedPipe&) {
  } catch (const RunTimeError& error) {
    if (line_place) {
      messages.at({line_place->first, line_place->second},
                  "line longer than " + std::to_string(kLongestText) + " bytes");
    } else if (error.number == error_number::kOutOfMemory) {
      messages.last("dirarad: memory exhausted\n");
    } else {
      messages.last("dirarad: run-time error " + std::to_string(error.number) + "\n");
    }
  } catch (const std::bad_alloc&) {
    messages.last("dirarad: memory exhausted\n");
  }
  messages.last("");
  return kFailed;
}

int run_command_line(std::span<const std::string_view> arguments) {
  const ParsedOptions parsed = parse_linux_options(arguments);
  if (!parsed.wrong.empty()) return bad_command_line(parsed.wrong);
  const LinuxOptions& options = parsed.options;
  if (options.help) return write_asked_text(kHelp);
  if (options.version) return write_asked_text(kVersion);
  if (options.list) return run_tag_list(options, bad_command_line);
  const Conversions conversions = conversions_for(options.encoding);
  if (!conversions.refused.empty()) return bad_command_line(conversions.refused);
  if (options.output == kStandardOutputName && host::is_terminal(STDOUT_FILENO)) {
    return bad_command_line("-o - writes records, which are not for a terminal");
  }
  take_linux_mode_signals();
  Messages messages(options.quiet);
  return run_conversion(options, conversions, messages);
}

}  // namespace

int run_linux_mode(std::span<const std::string_view> arguments) {
  try {
    return run_command_line(arguments);
  } catch (const std::bad_alloc&) {
    write_standard_error("dirarad: memory exhausted\n");
    return kFailed;
  }
}

}  // namespace dirarad
