#include "convert/driver.h"

#include <string>

#include "convert/command_line.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/run.h"
#include "services/run_frame.h"

namespace dirarad {

namespace {

constexpr std::int16_t kInputChannel = 1;

}  // namespace

void run_driver(Run& run) {
  const std::string text = command_text(run.dos.command_tail());
  if (text.empty()) {
    for (const std::string_view line : kUsageScreen) write_console_line(run, line);
    end_the_run(run);
    return;
  }
  const std::string name = input_file_name(text);
  const ConversionMode mode = conversion_mode(text);

  // The input opens first, so that a name that cannot be opened leaves the
  // tag file as it was.
  if (mode == ConversionMode::kRumours) {
    open_channel(run, name, kInputChannel, kRumoursRecordLength, channel_mode::kRecord);
  } else {
    open_channel(run, name, kInputChannel, kDefaultRecordLength, channel_mode::kSequentialInput);
  }
  // Opened for output and closed at once, the tag file is created or cut.
  open_channel(run, kTagFileName, kTagChannel, kDefaultRecordLength, channel_mode::kOutput);
  close_channels(run, {kTagChannel});
  open_channel(run, kTagFileName, kTagChannel, static_cast<std::int16_t>(kTagRecordLength),
               channel_mode::kRecord);

  // The test comes before every read, so an empty list gives no pass.
  std::string tagline;
  RumoursRecord record;
  ListLine line;
  while (end_of_file_test(run, kInputChannel) == 0) {
    if (mode == ConversionMode::kRumours) {
      write_tagline(run, read_next_rumours_tagline(run, kInputChannel, record));
    } else {
      take_next_line(run, kInputChannel, tagline, line);
      if (line.plain) {
        write_plain_tagline(run, line.text, line.line_end_follows);
      } else {
        write_tagline(run, line.text);
      }
    }
  }
  close_channels(run, {kInputChannel});
  close_channels(run, {kTagChannel});
  end_the_run(run);
}

}  // namespace dirarad
