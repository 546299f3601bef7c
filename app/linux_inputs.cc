/*
 * Presents several files as one stream and remembers enough to say where its bytes came from. Both
 * readers open the next name only when the file before it is used up, and answer 0 once no names
 * are left. The list reader remembers the line of its last piece; the rumours reader keeps the
 * offset at which each file begins and works out a record's place when asked.
 */
#include "app/linux_inputs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/rumours_reader.h"

namespace dirarad {

ListInputs::ListInputs(std::vector<std::string> names, const ListConversions& conversions,
                       std::function<void(const InputPlace&)> question_mark)
    : names_(std::move(names)), conversions_(conversions), question_mark_(std::move(question_mark)) {}

std::size_t ListInputs::read(std::span<unsigned char> into) {
  for (;;) {
    if (!text_) {
      if (next_ == names_.size()) return 0;
      name_ = names_[next_++];
      file_ = std::make_unique<InputFile>(name_);
      text_ = std::make_unique<ListText>(*file_, conversions_, [this](std::uint64_t line) {
        question_mark_({name_, line});
      });
    }
    const std::span<const unsigned char> piece = text_->next_piece(into.size());
    if (!piece.empty()) {
      line_ = text_->line();
      std::memcpy(into.data(), piece.data(), piece.size());
      return piece.size();
    }
    // text_ was built on *file_, so it is dropped first.
    text_.reset();
    file_.reset();
  }
}

InputPlace ListInputs::place() const { return {name_, line_}; }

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
  // The first file begins at offset 0, so this is met only before a file has been opened.
  if (it == starts_.begin()) return {starts_.empty() ? std::string() : starts_.front().name, record + 1};
  --it;
  // The first joined record that begins in this file: its offset rounded up to a whole record. If
  // records had 10 bytes and the file began at 25, first would be (25 + 9) / 10 = 3, and joined
  // record 4 would be number 2 here.
  const std::uint64_t first = (it->offset + kLength - 1) / kLength;
  return {it->name, record - first + 1};
}

}  // namespace dirarad
