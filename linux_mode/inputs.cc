/*
 * Joins the named inputs into one stream of bytes and later tells which file, and which line or
 * record in it, a pass came from. Inputs::read opens the files in turn and leaves the reading to
 * the derived class: lists go through a ListText, rumours come as raw bytes. Each class notes
 * where every file begins, in lines or in bytes, and place_of searches those starts; passes count
 * from 0, places from 1.
 */
#include "linux_mode/inputs.h"

#include <algorithm>
#include <utility>

#include "convert/rumours_reader.h"

namespace dirarad {

Inputs::Inputs(std::vector<std::string> names, bool whole_reads)
    : names_(std::move(names)), whole_reads_(whole_reads) {}

std::size_t Inputs::read(std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (!file_) {
      if (next_ == names_.size()) break;
      // Opened only when reached, so a later file that cannot be opened raises its failure after
      // the earlier ones were read.
      file_ = std::make_unique<InputFile>(names_[next_++]);
      begin(*file_);
    }
    const std::size_t n = read_from(*file_, into.subspan(done));
    if (n == 0) {
      file_.reset();
      continue;
    }
    done += n;
    // Without whole reads the first bytes are handed over at once; with them the buffer is filled
    // across file ends, and comes back short only when the inputs run out.
    if (!whole_reads_) break;
  }
  return done;
}

ListInputs::ListInputs(std::vector<std::string> names, const ListConversions& conversions)
    : Inputs(std::move(names), false), conversions_(conversions) {}

void ListInputs::begin(InputFile& file) {
  starts_.push_back({file.name(), lines_before_});
  text_ = std::make_unique<ListText>(file, conversions_,
                                     [this](std::uint64_t line, const LineNote& note) {
                                       notes_.emplace_back(starts_.back().tagline + line - 1, note);
                                     });
}

std::size_t ListInputs::read_from(InputFile&, std::span<unsigned char> into) {
  const std::size_t n = text_->read(into);
  if (n == 0) {
    // Taken before the text is dropped, as the next file's start is this sum.
    lines_before_ += text_->lines_ended();
    text_.reset();
  }
  return n;
}

InputPlace ListInputs::place_of(std::uint64_t pass) const {
  // The last file whose lines begin at or before it: a file of no lines
  // shares its start with the next.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), pass,
                             [](std::uint64_t t, const Start& s) { return t < s.tagline; });
  if (it == starts_.begin()) return {{}, pass + 1};
  --it;
  return {it->name, pass - it->tagline + 1};
}

LineNote ListInputs::note_of(std::uint64_t pass) {
  // Only the front note is compared, so passes must be asked for in rising order and no noted one
  // left out.
  if (notes_.empty() || notes_.front().first != pass) return {};
  const LineNote note = notes_.front().second;
  notes_.pop_front();
  return note;
}

RumoursInputs::RumoursInputs(std::vector<std::string> names) : Inputs(std::move(names), true) {}

void RumoursInputs::begin(InputFile& file) { starts_.push_back({file.name(), offset_}); }

std::size_t RumoursInputs::read_from(InputFile& file, std::span<unsigned char> into) {
  const std::size_t n = file.read(into);
  offset_ += n;
  return n;
}

InputPlace RumoursInputs::place_of(std::uint64_t pass) const {
  constexpr auto kLength = static_cast<std::uint64_t>(kRumoursRecordLength);
  const std::uint64_t offset = pass * kLength;
  // The last file that begins at or before the record; the empty record
  // after the end belongs to the last file.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset,
                             [](std::uint64_t o, const Start& s) { return o < s.offset; });
  if (it == starts_.begin()) return {{}, pass + 1};
  --it;
  // Rounded up to the first record that begins in this file, since one may run over from the file
  // before. Were records 10 bytes long, a file from offset 25 would have first = 34 / 10 = 3, and
  // pass 3 would be its record 1.
  const std::uint64_t first = (it->offset + kLength - 1) / kLength;
  return {it->name, pass - first + 1};
}

}  // namespace dirarad
