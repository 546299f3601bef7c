#include "linux_mode/inputs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/rumours_reader.h"

namespace dirarad {

ListInputs::ListInputs(std::vector<std::string> names, const ListConversions& conversions)
    : names_(std::move(names)), conversions_(conversions) {}

std::size_t ListInputs::read(std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (!text_) {
      if (next_ == names_.size()) break;
      file_ = std::make_unique<InputFile>(names_[next_++]);
      starts_.push_back({file_->name(), lines_before_});
      text_ = std::make_unique<ListText>(
          *file_, conversions_, [this](std::uint64_t line, const LineNote& note) {
            notes_.emplace_back(starts_.back().tagline + line - 1, note);
          });
    }
    const std::size_t n = text_->read(into.subspan(done));
    if (n == 0) {
      lines_before_ += text_->lines_ended();
      text_.reset();
      file_.reset();
      continue;
    }
    done += n;
  }
  return done;
}

InputPlace ListInputs::place_of_tagline(std::uint64_t tagline) const {
  // The last file whose lines begin at or before it: a file of no lines
  // shares its start with the next.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), tagline,
                             [](std::uint64_t t, const Start& s) { return t < s.tagline; });
  if (it == starts_.begin()) return {{}, tagline + 1};
  --it;
  return {it->name, tagline - it->tagline + 1};
}

LineNote ListInputs::note_of(std::uint64_t tagline) {
  if (notes_.empty() || notes_.front().first != tagline) return {};
  const LineNote note = notes_.front().second;
  notes_.pop_front();
  return note;
}

RumoursInputs::RumoursInputs(std::vector<std::string> names) : names_(std::move(names)) {}

std::size_t RumoursInputs::read(std::span<unsigned char> into) {
  // A record is read whole across the end of one file and the start of
  // the next.
  std::size_t done = 0;
  while (done < into.size()) {
    if (!file_) {
      if (next_ == names_.size()) break;
      file_ = std::make_unique<InputFile>(names_[next_++]);
      starts_.push_back({file_->name(), offset_});
    }
    const std::size_t n = file_->read(into.subspan(done));
    if (n == 0) {
      file_.reset();
      continue;
    }
    done += n;
    offset_ += n;
  }
  return done;
}

InputPlace RumoursInputs::place_of_record(std::uint64_t record) const {
  constexpr auto kLength = static_cast<std::uint64_t>(kRumoursRecordLength);
  const std::uint64_t offset = record * kLength;
  // The last file that begins at or before the record; the empty record
  // after the end belongs to the last file.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset,
                             [](std::uint64_t o, const Start& s) { return o < s.offset; });
  if (it == starts_.begin()) return {{}, record + 1};
  --it;
  const std::uint64_t first = (it->offset + kLength - 1) / kLength;
  return {it->name, record - first + 1};
}

}  // namespace dirarad
