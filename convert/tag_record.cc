#include "convert/tag_record.h"

#include <algorithm>

#include "services/channels.h"
#include "services/console.h"

namespace dirarad {

std::string_view trimmed_text(std::string_view tagline) {
  const std::size_t last = tagline.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  tagline = tagline.substr(0, last + 1);
  return tagline.substr(tagline.find_first_not_of(' '));
}

std::optional<TagRecord> tag_record(std::string_view tagline) {
  const std::string_view text = trimmed_text(tagline);
  if (text.size() > kTagRecordLength) return std::nullopt;
  TagRecord record;
  record.fill(' ');
  std::copy(text.begin(), text.end(), record.begin());
  return record;
}

void write_tagline(Run& run, std::string_view tagline) {
  const auto record = tag_record(tagline);
  if (!record) return;
  write_console_line(run, trimmed_text(tagline));
  record_write(run, kTagChannel, *record);
}

}  // namespace dirarad
