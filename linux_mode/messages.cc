/*
 * Builds the lines for standard error: each message at a place starts with a prefix from begin and
 * is closed by end_line, and last adds its text and flushes. Quiet silences warning and dropped,
 * while at and last still speak.
 */
#include "linux_mode/messages.h"

#include "convert/tag_record.h"
#include "platform/charset/character_set.h"
#include "platform/charset/shown_name.h"

namespace dirarad {

Messages::Messages(bool quiet) : utf8_(character_set_is_utf8()), quiet_(quiet) {}

void Messages::at(const InputPlace& place, std::string_view what) {
  begin(place);
  lines_.add(what);
  lines_.end_line();
}

void Messages::warning(const InputPlace& place, std::string_view what) {
  if (!quiet_) at(place, what);
}

// The list's own count is length less length_change: 67 bytes with a change of 2 are told as 67 in
// code page 437 and 65 in the list. The subtraction is signed, so a negative change raises the
// count.
void Messages::dropped(const InputPlace& place, std::size_t length, std::int64_t length_change) {
  if (quiet_) return;
  begin(place);
  lines_.add("tagline dropped: ");
  lines_.add(length);
  if (length_change == 0) {
    lines_.add(" characters, longer than ");
    lines_.add(kTagRecordLength);
  } else {
    lines_.add(" characters in code page 437, ");
    lines_.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(length) - length_change));
    lines_.add(" in the list");
  }
  lines_.end_line();
}

void Messages::last(std::string_view line) {
  lines_.add(line);
  lines_.flush();
}

std::string Messages::shown(std::string_view name) const { return shown_name(name, utf8_); }

// The file's name is shown once for its lines.
void Messages::begin(const InputPlace& place) {
  if (place.file != file_) {
    file_ = place.file;
    shown_file_ = shown(file_);
  }
  lines_.add("dirarad: ");
  lines_.add(shown_file_);
  lines_.add(":");
  lines_.add(place.number);
  lines_.add(": ");
}

}  // namespace dirarad
