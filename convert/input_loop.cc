/*
 * Drives a conversion for either door and mode: after each end-of-file test that finds more, the
 * door is first offered the chance to convert a batch, and only if it declines is one tagline read
 * and written singly. Record, room and line live outside the loops and are reused from pass to
 * pass.
 */
#include "convert/input_loop.h"

#include <string_view>

#include "convert/converter_door.h"
#include "convert/dos_door.h"
#include "convert/rumours_reader.h"
#include "convert/tag_record.h"
#include "convert/tagline_list_reader.h"

namespace dirarad {

template <typename Door>
void convert_input(Door& door, ConversionMode mode) {
  // The test comes before every read, so an empty list gives no pass.
  if (mode == ConversionMode::kRumours) {
    RumoursRecord record;
    while (!door.input_ended()) {
      if (!door.convert_whole_records())
        write_tagline(door, read_next_rumours_tagline(door, record));
    }
    return;
  }
  std::string room;
  ListLine line;
  while (!door.input_ended()) {
    if (!door.convert_whole_lines(room)) convert_next_line(door, room, line);
  }
}

template <typename Door>
void convert_next_line(Door& door, std::string& room, ListLine& line) {
  take_next_line(door, room, line);
  write_list_line(door, line);
}

// The templates are defined in this source file, so another door type needs its own instantiations
// here.
template void convert_input(ConverterDoor&, ConversionMode);
template void convert_input(DosDoor&, ConversionMode);
template void convert_next_line(ConverterDoor&, std::string&, ListLine&);
template void convert_next_line(DosDoor&, std::string&, ListLine&);

}  // namespace dirarad
