/*
 * Takes the command line through its checks in turn and hands the work to a tag listing or a
 * conversion, or answers at once with help, version or a refusal. Each step returns an exit
 * status, so the first one that applies ends the run. Failures thrown on the way are caught in one
 * outer place and become a line on standard error and status 1.
 */
#include "linux_mode/linux_mode.h"

#include <new>
#include <string>
#include <unistd.h>

#include "linux_mode/conversion.h"
#include "linux_mode/exit_status.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/list_encoding.h"
#include "linux_mode/messages.h"
#include "linux_mode/options.h"
#include "linux_mode/replaced_output.h"
#include "linux_mode/start_descriptors.h"
#include "linux_mode/tag_list_run.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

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
// DIRARAD_VERSION has to be a string literal: it is joined to its neighbours at compile time.
constexpr std::string_view kVersion = "dirarad " DIRARAD_VERSION "\n";

// Also passed to run_tag_list and run_conversion as a callback, so that a refusal made there can
// have the same wording and status.
int bad_command_line(std::string_view wrong) {
  write_standard_error("dirarad: " + std::string(wrong) + "; see 'dirarad --linux --help'\n");
  return kBadCommandLine;
}

int run_command_line(std::span<const std::string_view> arguments) {
  take_stock_of_descriptors();
  const ParsedOptions parsed = parse_linux_options(arguments);
  if (!parsed.wrong.empty()) return bad_command_line(parsed.wrong);
  const LinuxOptions& options = parsed.options;
  // The order settles mixed options: a parse error wins over help, help over version, and version
  // over a listing.
  if (options.help) return write_asked_text(kHelp);
  if (options.version) return write_asked_text(kVersion);
  if (options.list) return run_tag_list(options, bad_command_line);
  // A rumours file's bytes are not converted.
  const Conversions conversions =
      options.rumours ? Conversions{} : conversions_for(options.encoding);
  // A refused set is the user's mistake and gives status 2; a conversion the host could not open
  // gives status 1 further down. Rumours files pass both tests, since an empty Conversions has
  // neither.
  if (!conversions.refused.empty()) return bad_command_line(conversions.refused);
  // Only a terminal is refused: with -o - into a pipe or a redirected file the run goes on.
  if (options.output == kStandardOutputName && host::is_terminal(STDOUT_FILENO)) {
    return bad_command_line("-o - writes records, which are not for a terminal");
  }
  // The refusals above, the help and the listing have returned by now, so none of them runs with
  // these signals taken here.
  take_linux_mode_signals();
  Messages messages(options.quiet);
  if (conversions.error != 0) {
    messages.last(host_failure_line({"character conversion", conversions.error}, messages.utf8()));
    return kFailed;
  }
  return run_conversion(options, conversions, messages, bad_command_line);
}

}  // namespace

// Only these two kinds of exception become status 1; another kind passes on to the caller.
int run_linux_mode(std::span<const std::string_view> arguments) {
  try {
    return run_command_line(arguments);
  } catch (const HostFailure& failure) {
    // The standard descriptors could not be held: the run has read nothing.
    write_standard_error(host_failure_line(failure, false));
    return kFailed;
  } catch (const std::bad_alloc&) {
    write_standard_error("dirarad: memory exhausted\n");
    return kFailed;
  }
}

}  // namespace dirarad
