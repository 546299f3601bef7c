#include "linux_mode/conversion.h"

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/call_sites.h"
#include "convert/dos_door.h"
#include "convert/driver.h"
#include "convert/input_loop.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "linux_mode/exit_status.h"
#include "linux_mode/host_failure.h"
#include "linux_mode/input_is_output.h"
#include "linux_mode/inputs.h"
#include "linux_mode/linux_mode_dos.h"
#include "linux_mode/replaced_output.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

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

}  // namespace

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
      DosDoor door(run);
      RumoursRecord record;
      counts = convert(
          run, dos, inputs,
          [&] {
            const std::string_view tagline = read_next_rumours_tagline(door, record);
            write_tagline(door, tagline);
            return tagline;
          },
          pass, messages);
    } else {
      ListInputs inputs(files, conversions.for_lists());
      LinuxModeDos dos(inputs, output);
      Run run(dos, display);
      run.frame.dos_version = dos.version();
      open_channel(run, kLinuxInputName, kInputChannel, kDefaultRecordLength,
                   channel_mode::kSequentialInput);
      open_channel(run, kLinuxOutputName, kTagChannel, static_cast<std::int16_t>(kTagRecordLength),
                   channel_mode::kRecord);
      DosDoor door(run);
      std::string room;
      ListLine line;
      try {
        counts = convert(
            run, dos, inputs,
            [&] {
              convert_next_line(door, room, line);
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

}  // namespace dirarad
