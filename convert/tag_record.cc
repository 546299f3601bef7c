#include "convert/tag_record.h"

#include <cstring>

#include "convert/converter_door.h"
#include "convert/dos_door.h"
#include "convert/tagline_list_reader.h"

namespace dirarad {

void make_record_image(std::string_view text, unsigned char* into) {
  std::memset(into, ' ', kTagRecordLength);
  std::memcpy(into, text.data(), text.size());
}

namespace {

// The record image is made before the echo, so that its bytes are in the
// cache, not still on their way there, when the record write copies them
// out.
TagRecord record_image(std::string_view text) {
  TagRecord record;
  make_record_image(text, record.data());
  return record;
}

// plain: the tagline holds no byte 0, CR or LF; line_end_follows: the CR
// LF of its line end stands right after it. Inlined into each caller, so
// that the flags fold away.
template <typename Door>
[[gnu::always_inline]] inline void write_trimmed(Door& door, std::string_view tagline, bool plain,
                                                 bool line_end_follows) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) {
    door.tagline_dropped(text);
    return;
  }
  const TagRecord record = record_image(text);
  const bool ends_the_tagline = text.data() + text.size() == tagline.data() + tagline.size();
  door.write_record(record, Echo{text, plain, plain && line_end_follows && ends_the_tagline});
}

}  // namespace

template <typename Door>
void write_tagline(Door& door, std::string_view tagline) {
  write_trimmed(door, tagline, false, false);
}

template <typename Door>
void write_list_line(Door& door, const ListLine& line) {
  if (line.plain) {
    write_trimmed(door, line.text, true, line.line_end_follows);
  } else {
    write_trimmed(door, line.text, false, false);
  }
}

template void write_tagline(ConverterDoor&, std::string_view);
template void write_tagline(DosDoor&, std::string_view);
template void write_list_line(ConverterDoor&, const ListLine&);
template void write_list_line(DosDoor&, const ListLine&);

}  // namespace dirarad
