/*
 * Turns one file's bytes into converted text in which each line ends in CR LF. next_piece hands
 * out what out_ holds and calls produce only when that is used up; produce looks for line ends in
 * raw_, which fill tops up from the input, and has convert append the text to out_. begin_ and
 * end_ bound the raw bytes not yet used, and the line_ fields carry a long line's state from one
 * produce to the next.
 */
#include "app/linux_list_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "dos/byte_scan.h"

namespace dirarad {

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCtrlZ = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Room for a whole look-ahead and a block read beyond it.
constexpr std::size_t kRawSize = 2 * kLineLookAhead;

bool has_high_byte(std::span<const unsigned char> text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char b) { return b > 127; });
}

}  // namespace

ListText::ListText(InputFile& input, const ListConversions& conversions,
                   std::function<void(std::uint64_t)> question_mark_line)
    : input_(input),
      conversions_(conversions),
      question_mark_line_(std::move(question_mark_line)),
      raw_(kRawSize) {
  switch (conversions.encoding) {
    case ListEncoding::kAuto:
      set_ = LineSet::kUndecided;
      break;
    case ListEncoding::kCp437:
      set_ = LineSet::kCp437;
      break;
    case ListEncoding::kUtf8:
      set_ = LineSet::kUtf8;
      break;
    case ListEncoding::kOther:
      set_ = LineSet::kOther;
      break;
  }
}

std::span<const unsigned char> ListText::next_piece(std::size_t max) {
  if (out_position_ == out_.size()) {
    out_.clear();
    out_position_ = 0;
    if (!data_ended_) produce();
  }
  // The span points into out_ and holds only until a later call empties it. An empty one, for a
  // max above 0, means that the data has ended.
  const std::size_t n = std::min(max, out_.size() - out_position_);
  const auto* bytes = reinterpret_cast<const unsigned char*>(out_.data()) + out_position_;
  out_position_ += n;
  return {bytes, n};
}

bool ListText::fill() {
  if (input_ended_) return false;
  // Slides the unused bytes to the front to make room, so a pointer into raw_ from before the call
  // no longer fits; produce works its pointers out anew after a fill.
  if (begin_ > 0) {
    std::memmove(raw_.data(), raw_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t n = input_.read(std::span(raw_).subspan(end_));
  if (n == 0) input_ended_ = true;
  end_ += n;
  return n > 0;
}

void ListText::convert(std::span<const unsigned char> text, bool final, std::size_t& used) {
  // Lines of plain ASCII leave the set undecided and pass through unchanged. The first line with a
  // high byte settles it for the rest of the file: the bytes C3 A9 are well-formed UTF-8 and
  // choose kUtf8, a lone 82 is not and chooses kCp437.
  if (set_ == LineSet::kUndecided && has_high_byte(text)) {
    // A line whose first part was all ASCII up to the look-ahead is
    // well-formed UTF-8 there.
    set_ = line_taken_ > 0 || is_well_formed_utf8(text, !final) ? LineSet::kUtf8 : LineSet::kCp437;
  }
  switch (set_) {
    case LineSet::kUndecided:
    case LineSet::kCp437:
      out_.append(reinterpret_cast<const char*>(text.data()), text.size());
      used = text.size();
      break;
    case LineSet::kUtf8:
      used = conversions_.utf8->convert(text, final, out_, line_question_mark_);
      break;
    case LineSet::kOther:
      used = conversions_.other->convert(text, final, out_, line_question_mark_);
      break;
  }
  line_taken_ += used;
}

void ListText::end_line() {
  out_ += kLineEnd;
  if (line_question_mark_) question_mark_line_(line_);
  ++line_;
  line_taken_ = 0;
  line_open_ = false;
  line_question_mark_ = false;
}

void ListText::produce() {
  // out_ is filled from one line at a time and end_line moves line_ on, so the line's number is
  // kept before that.
  out_line_ = line_;
  if (!started_) {
    while (end_ - begin_ < kByteOrderMark.size() && fill()) {
    }
    started_ = true;
    const bool may_have_mark = conversions_.encoding == ListEncoding::kAuto ||
                               conversions_.encoding == ListEncoding::kUtf8;
    if (may_have_mark && end_ - begin_ >= kByteOrderMark.size() &&
        std::memcmp(raw_.data() + begin_, kByteOrderMark.data(), kByteOrderMark.size()) == 0) {
      begin_ += kByteOrderMark.size();
    }
  }
  while (out_.empty()) {
    const unsigned char* const start = raw_.data() + begin_;
    const unsigned char* const stop =
        find_first_of(start, raw_.data() + end_, kCarriageReturn, kLineFeed, kCtrlZ, kCtrlZ);
    const auto before = static_cast<std::size_t>(stop - start);
    if (stop == raw_.data() + end_) {
      // No line end yet: more bytes, or a part of a long line at a time.
      if (before < kLineLookAhead && !input_ended_) {
        fill();
        continue;
      }
      if (before == 0) {
        // A last line without a line end still gets its CR LF.
        if (line_open_) end_line();
        data_ended_ = true;
        return;
      }
      const std::size_t part = std::min(before, kLineLookAhead);
      std::size_t used = 0;
      convert({start, part}, input_ended_ && part == before, used);
      begin_ += used;
      line_open_ = true;
      continue;
    }
    if (before > 0) {
      std::size_t used = 0;
      convert({start, before}, true, used);
      begin_ += used;
      line_open_ = true;
    }
    const unsigned char b = *stop;
    // What follows a Ctrl-Z is dropped, and a line it cuts short is still ended: "ab", Ctrl-Z,
    // "cd" gives "ab" CR LF.
    if (b == kCtrlZ) {
      data_ended_ = true;
      begin_ = end_;
      if (line_open_) end_line();
      return;
    }
    ++begin_;
    if (b == kCarriageReturn) {
      // The LF of a CR LF may not have been read yet; without this fill, a pair split between two
      // reads would end two lines.
      if (begin_ == end_) fill();
      if (begin_ < end_ && raw_[begin_] == kLineFeed) ++begin_;
    }
    end_line();
  }
}

}  // namespace dirarad
