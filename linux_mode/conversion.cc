/*
 * Runs one conversion from start to exit status: the names are settled, an output that is also an
 * input is refused, and the converter then works through one door that joins the inputs to the
 * output. The output is committed only once the converter has returned, so a failure on the way
 * leaves by an exception and passes the commit over. The handlers at the end turn each kind of
 * exception into its message, and all of them give kFailed.
 */
#include "linux_mode/conversion.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/command_line.h"
#include "convert/converter_door.h"
#include "convert/input_loop.h"
#include "linux_mode/exit_status.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/input_is_output.h"
#include "linux_mode/inputs.h"
#include "linux_mode/linux_door.h"
#include "linux_mode/replaced_output.h"
#include "services/run_error.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

std::unique_ptr<Inputs> inputs_of(const LinuxOptions& options, std::vector<std::string> files,
                                  const Conversions& conversions) {
  // Only lists take the conversions; the rumours inputs are given the names alone.
  if (options.rumours) return std::make_unique<RumoursInputs>(std::move(files));
  return std::make_unique<ListInputs>(std::move(files), conversions.for_lists());
}

}  // namespace

int run_conversion(const LinuxOptions& options, const Conversions& conversions, Messages& messages,
                   int (*refused)(std::string_view wrong)) {
  std::vector<std::string> files = options.files;
  // From here on there is at least one name, so a run without file arguments reads standard input.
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
    // However it is named (a link, /dev/tty, a descriptor), and before any
    // input is read.
    if (output.is_terminal()) {
      return refused(messages.shown(output_name) +
                     " is a terminal: records are not for a terminal");
    }
    const std::unique_ptr<Inputs> inputs = inputs_of(options, std::move(files), conversions);
    LinuxDoor door(*inputs, output, messages, options.rumours);
    try {
      // Through the door's interface: the converter is compiled for that
      // and for the DOS door alone.
      convert_input<ConverterDoor>(
          door, options.rumours ? ConversionMode::kRumours : ConversionMode::kTaglineList);
    } catch (const RunTimeError& error) {
      if (error.number == error_number::kOutOfStringSpace) {
        // Asked for here because unwinding destroys the door and the inputs before the outer
        // handler runs; the pair holds its own copy of the file name.
        const InputPlace place = door.place();
        line_place.emplace(place.file, place.number);
      }
      // The same error goes on to the outer handler, which words it by whether line_place was set.
      throw;
    }
    // Comes before the summary, so that a commit that throws is not preceded by a message of
    // success.
    output.commit();
    if (options.verbose) {
      const std::string shown =
          output_name == kStandardOutputName ? "standard output" : messages.shown(output_name);
      messages.last("dirarad: " + std::to_string(door.written()) + " taglines written, " +
                    std::to_string(door.dropped()) + " dropped, to " + shown + "\n");
    }
    return 0;
  } catch (const HostFailure& failure) {
    messages.last(host_failure_line(failure, messages.utf8()));
  } catch (const ConversionFailure& failure) {
    // This failure has an error number but no file name, so a fixed phrase stands where the name
    // would be.
    messages.last(host_failure_line({"character conversion", failure.error}, messages.utf8()));
  } catch (const ClosedPipe&) {
  } catch (const RunTimeError& error) {
    // Set for kOutOfStringSpace alone; any other run-time error has no place and is told by its
    // number.
    if (line_place) {
      messages.at({line_place->first, line_place->second},
                  "line longer than " + std::to_string(kLongestText) + " bytes");
    } else {
      messages.last("dirarad: run-time error " + std::to_string(error.number) + "\n");
    }
  } catch (const std::bad_alloc&) {
    messages.last("dirarad: memory exhausted\n");
  }
  // Reached from each handler, the empty one for ClosedPipe too, which ends the run with kFailed
  // and no text of its own.
  messages.last("");
  return kFailed;
}

}  // namespace dirarad
