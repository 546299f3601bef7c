#include "convert/tag_record.h"

#include <cstring>

#include "services/channels.h"
#include "services/console.h"

namespace dirarad {

std::string_view trimmed_text(std::string_view tagline) {
  std::size_t end = tagline.size();
  while (end > 0 && tagline[end - 1] == ' ') --end;
  std::size_t start = 0;
  while (start < end && tagline[start] == ' ') ++start;
  return tagline.substr(start, end - start);
}

namespace {

// The record image: the text, then spaces to the record's end. It is made
// before the echo, so that its bytes are in the cache, not still on their
// way there, when the record write copies them out.
TagRecord record_image(std::string_view text) {
  TagRecord record;
  std::memset(record.data(), ' ', record.size());
  std::memcpy(record.data(), text.data(), text.size());
  return record;
}

}  // namespace

void write_tagline(Run& run, std::string_view tagline) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) return;
  const TagRecord record = record_image(text);
  write_console_line(run, text);
  record_write(run, kTagChannel, record);
}

void write_plain_tagline(Run& run, std::string_view tagline, bool line_end_follows) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) return;
  const TagRecord record = record_image(text);
  const bool ends_the_tagline = text.data() + text.size() == tagline.data() + tagline.size();
  write_console_line(run, PlainText{text, line_end_follows && ends_the_tagline});
  record_write(run, kTagChannel, record);
}

}  // namespace dirarad
