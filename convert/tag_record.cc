#include "convert/tag_record.h"

#include <cstring>

#include "convert/call_sites.h"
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
// that the flags fold away; the record write keeps one call site.
[[gnu::always_inline]] inline void write_trimmed(Run& run, std::string_view tagline, bool plain,
                                                 bool line_end_follows) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) return;
  const TagRecord record = record_image(text);
  if (plain) {
    const bool ends_the_tagline = text.data() + text.size() == tagline.data() + tagline.size();
    write_console_line(run, PlainText{text, line_end_follows && ends_the_tagline});
  } else {
    write_console_line(run, text);
  }
  record_write(run, kTagChannel, record, site::kWriteTagRecord);
}

}  // namespace

void write_tagline(Run& run, std::string_view tagline) {
  write_trimmed(run, tagline, false, false);
}

void write_plain_tagline(Run& run, std::string_view tagline, bool line_end_follows) {
  write_trimmed(run, tagline, true, line_end_follows);
}

}  // namespace dirarad
