#include "convert/driver.h"

#include <string>

#include "convert/call_sites.h"
#include "convert/command_line.h"
#include "convert/dos_door.h"
#include "convert/input_loop.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/run.h"
#include "services/run_frame.h"

namespace dirarad {

void run_driver(Run& run) {
  const std::string text = command_text(run.dos.command_tail());
  if (text.empty()) {
    for (const std::string_view line : kUsageScreen) write_console_line(run, line);
    end_the_run(run, site::kEndAfterUsage);
    return;
  }
  const std::string name = input_file_name(text);
  const ConversionMode mode = conversion_mode(text);

  // The input opens first, so that a name that cannot be opened leaves the
  // tag file as it was.
  if (mode == ConversionMode::kRumours) {
    open_channel(run, name, kInputChannel, kRumoursRecordLength, channel_mode::kRecord,
                 site::kOpenRumoursFile);
  } else {
    open_channel(run, name, kInputChannel, kDefaultRecordLength, channel_mode::kSequentialInput,
                 site::kOpenTaglineList);
  }
  // Opened for output and closed at once, the tag file is created or cut.
  open_channel(run, kTagFileName, kTagChannel, kDefaultRecordLength, channel_mode::kOutput,
               site::kCreateTagFile);
  close_channels(run, {kTagChannel}, site::kCloseNewTagFile);
  open_channel(run, kTagFileName, kTagChannel, static_cast<std::int16_t>(kTagRecordLength),
               channel_mode::kRecord, site::kOpenTagFile);

  DosDoor door(run);
  convert_input(door, mode);
  close_channels(run, {kInputChannel}, site::kCloseInput);
  close_channels(run, {kTagChannel}, site::kCloseTagFile);
  end_the_run(run, site::kEndTheRun);
}

}  // namespace dirarad
