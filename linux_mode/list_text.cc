#include "linux_mode/list_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "convert/tag_record.h"
#include "dos/byte_scan.h"
#include "dos/bytes_of.h"
#include "dos/control_bytes.h"
#include "services/string_memory.h"

namespace dirarad {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Room for a whole look-ahead and a block read beyond it.
constexpr std::size_t kRawSize = 2 * kLineLookAhead;

// The most bytes that whole_lines converts at once: a part of the read
// buffer that the cache holds with what it becomes.
constexpr std::size_t kWholeLinesBytes = 32 * 1024;
// And the most lines: a list of short lines needs no more room for them
// and their records than one of ordinary lines.
constexpr std::size_t kMostWholeLines = 1024;

// Bytes looked at together for line ends.
constexpr std::size_t kScanWidth = 16;
// Room past the texts that whole_lines hands out: a record's length is
// copied from each, and the scan for line ends reads whole steps.
constexpr std::size_t kWholeLineSlack = 80;
static_assert(kWholeLineSlack >= kTagRecordLength && kWholeLineSlack >= kScanWidth);

// A bit for each CR and LF of the kScanWidth bytes at at, before end,
// lowest first; at has kScanWidth bytes to read.
unsigned line_ends_in(const unsigned char* at, const unsigned char* end) {
  unsigned found = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  found = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCarriageReturn)),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(kLineFeed)))));
#else
  for (std::size_t i = 0; i < kScanWidth; ++i) {
    if (at[i] == kCarriageReturn || at[i] == kLineFeed) found |= 1u << i;
  }
#endif
  if (end - at < static_cast<std::ptrdiff_t>(kScanWidth)) found &= (1u << (end - at)) - 1;
  return found;
}

// Past the CR, LF or CR LF at end_of_text, whose bytes stand before end.
const unsigned char* past_line_end(const unsigned char* end_of_text, const unsigned char* end) {
  const bool cr_lf =
      *end_of_text == kCarriageReturn && end_of_text + 1 != end && end_of_text[1] == kLineFeed;
  return end_of_text + (cr_lf ? 2 : 1);
}

// Past the last LF before end, or nothing when none is there.
const unsigned char* past_last_line_feed(const unsigned char* start, const unsigned char* end) {
  const auto last =
      std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(start), kLineFeed);
  return last.base() == start ? nullptr : last.base();
}

bool has_high_byte(std::span<const unsigned char> text) { return ascii_run(text) < text.size(); }

// The first byte from p on, before end, that ends a line's text as the
// lines taken whole see it (CR, LF, Ctrl-Z, byte 0), or, when high, that
// lies above ASCII: end when none comes.
const unsigned char* end_of_plain_text(const unsigned char* p, const unsigned char* end,
                                       bool high) {
#if defined(__SSE2__)
  const byte_scan::FourBytes stops(kCarriageReturn, kLineFeed, kCtrlZ, 0);
  const unsigned high_mask = high ? ~0u : 0u;
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned found =
        stops.found_in(v) | (static_cast<unsigned>(_mm_movemask_epi8(v)) & high_mask);
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
  }
#endif
  while (p != end && *p != kCarriageReturn && *p != kLineFeed && *p != kCtrlZ && *p != 0 &&
         !(high && *p > 0x7F)) {
    ++p;
  }
  return p;
}

}  // namespace

ListText::ListText(InputFile& input, const ListConversions& conversions,
                   std::function<void(std::uint64_t, const LineNote&)> noted_line)
    : input_(input),
      conversions_(conversions),
      noted_line_(std::move(noted_line)),
      set_(conversions.encoding),
      raw_(kRawSize),
      line_room_(kLongestText) {}

std::optional<std::span<const unsigned char>> ListText::whole_line() {
  if (!started_ || line_open_ || line_end_pending_ || !pending_.empty() || data_ended_) {
    return std::nullopt;
  }
  for (bool filled = false;; filled = true) {
    if (skip_line_feed_) {
      if (begin_ == end_ && (filled || !fill())) return std::nullopt;
      if (raw_[begin_] == kLineFeed) ++begin_;
      skip_line_feed_ = false;
    }
    const unsigned char* const start = raw_.data() + begin_;
    const unsigned char* const raw_end = raw_.data() + end_;
    const unsigned char* stop = nullptr;
    std::span<const unsigned char> text;
    // (Apart, not a LineNote: a note written a byte at a time and read
    // whole would stall each line.)
    bool question_mark = false;
    std::int64_t length_change = 0;
    if (set_ == ListEncoding::kUtf8) {
      // Into room for the longest text alone: a longer line does not end
      // there.
      const Cp437Conversion::Converted converted = conversions_.utf8->convert_line(
          {start, static_cast<std::size_t>(raw_end - start)}, line_room_, question_mark);
      length_change = conversions_.utf8->take_length_change();
      stop = start + converted.used;
      text = std::span(line_room_).first(converted.written);
    } else {
      // Under auto, the first line above ASCII decides the set: it is read
      // as a line that cannot be taken whole.
      stop = end_of_plain_text(start, raw_end, set_ == ListEncoding::kAuto);
      text = {start, static_cast<std::size_t>(stop - start)};
    }
    if (stop == raw_end) {
      // A read more when the buffer holds no line end, as far as the
      // look-ahead goes.
      if (filled || input_ended_ || end_ - begin_ >= kLineLookAhead) return std::nullopt;
      fill();
      continue;
    }
    if (*stop != kCarriageReturn && *stop != kLineFeed) return std::nullopt;
    if (set_ == ListEncoding::kOther) {
      converted_.clear();
      (void)conversions_.other->convert(text, true, converted_, question_mark);
      length_change = conversions_.other->take_length_change();
      text = bytes_of(converted_);
    }
    if (text.size() > kLongestText) return std::nullopt;
    begin_ = static_cast<std::size_t>(stop - raw_.data()) + 1;
    skip_line_feed_ = *stop == kCarriageReturn;
    line_note_ = {question_mark, length_change};
    line_given_ = text.size();
    end_line();
    return text;
  }
}

std::span<const WholeLine> ListText::whole_lines() {
  if (set_ != ListEncoding::kUtf8 || !started_ || line_open_ || line_end_pending_ ||
      !pending_.empty() || data_ended_) {
    return {};
  }
  if (skip_line_feed_) {
    if (begin_ == end_) return {};
    if (raw_[begin_] == kLineFeed) ++begin_;
    skip_line_feed_ = false;
  }
  if (offset_ + begin_ < one_at_a_time_to_) return {};
  const unsigned char* const start = raw_.data() + begin_;
  const unsigned char* raw_end =
      past_last_line_feed(start, start + std::min(end_ - begin_, kWholeLinesBytes));
  if (raw_end == nullptr) return {};
  converted_.clear();
  bool question_mark = false;
  const Cp437Conversion::Converted converted = conversions_.utf8->convert_lines(
      {start, static_cast<std::size_t>(raw_end - start)}, converted_, question_mark);
  (void)conversions_.utf8->take_length_change();
  if (question_mark) {
    one_at_a_time_to_ = offset_ + static_cast<std::size_t>(raw_end - raw_.data());
    return {};
  }
  if (start + converted.used != raw_end) {
    // A byte 0 or a Ctrl-Z: the lines before it.
    raw_end = past_last_line_feed(start, start + converted.used);
    if (raw_end == nullptr) return {};
  }
  // Room past the last text for its record's copy and the scan below.
  converted_.resize(converted.written + kWholeLineSlack, ' ');
  const auto* const text = reinterpret_cast<const unsigned char*>(converted_.data());
  const unsigned char* const text_end = past_last_line_feed(text, text + converted.written);
  whole_lines_.clear();
  // The line of the raw bytes that raw stands at: sought only for a long
  // line's length change, or its place.
  const unsigned char* raw = start;
  std::size_t raw_line = 0;
  const auto raw_to_this_line = [&] {
    for (; raw_line < whole_lines_.size(); ++raw_line) {
      raw = past_line_end(
          find_first_of(raw, raw_end, kCarriageReturn, kLineFeed, kLineFeed, kLineFeed), raw_end);
    }
  };
  const unsigned char* line = text;
  bool cut = false;
  for (const unsigned char* chunk = text; chunk < text_end && !cut; chunk += kScanWidth) {
    for (unsigned ends = line_ends_in(chunk, text_end); ends != 0 && !cut; ends &= ends - 1) {
      const unsigned char* const stop = chunk + std::countr_zero(ends);
      // The LF of a CR LF is stepped over with its CR.
      if (stop < line) continue;
      if (whole_lines_.size() == kMostWholeLines) {
        raw_to_this_line();
        raw_end = raw;
        cut = true;
        break;
      }
      const auto length = static_cast<std::size_t>(stop - line);
      std::int64_t length_change = 0;
      if (length > kTagRecordLength) {
        raw_to_this_line();
        if (length > kLongestText) {
          raw_end = raw;
          cut = true;
          break;
        }
        // Well-formed, or a '?' would have come: a character is a byte
        // that does not follow a lead.
        const unsigned char* const raw_stop =
            find_first_of(raw, raw_end, kCarriageReturn, kLineFeed, kLineFeed, kLineFeed);
        const auto characters = static_cast<std::int64_t>(
            std::count_if(raw, raw_stop, [](unsigned char b) { return (b & 0xC0) != 0x80; }));
        length_change = static_cast<std::int64_t>(length) - characters;
      }
      whole_lines_.push_back({{line, length}, length_change});
      line = past_line_end(stop, text_end);
    }
  }
  begin_ = static_cast<std::size_t>(raw_end - raw_.data());
  line_ += whole_lines_.size();
  return whole_lines_;
}

std::size_t ListText::read(std::span<unsigned char> into) {
  // The lines that whole_line takes do not come here, and the one after
  // this may be one: a read stops at the end of the line it hands out.
  std::size_t done = 0;
  while (done < into.size()) {
    if (pending_.empty()) {
      if (done > 0 && !line_open_ && !line_end_pending_) break;
      if (data_ended_ && !line_end_pending_) break;
      pending_ = produce();
      if (pending_.empty()) break;
    }
    const std::size_t n = std::min(into.size() - done, pending_.size());
    std::memcpy(into.data() + done, pending_.data(), n);
    pending_ = pending_.subspan(n);
    done += n;
  }
  return done;
}

bool ListText::fill() {
  if (input_ended_) return false;
  if (begin_ > 0) {
    offset_ += begin_;
    std::memmove(raw_.data(), raw_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t n = input_.read(std::span(raw_).subspan(end_));
  if (n == 0) input_ended_ = true;
  end_ += n;
  return n > 0;
}

std::span<const unsigned char> ListText::convert(std::span<const unsigned char> text, bool final) {
  const bool high = set_ != ListEncoding::kCp437 && has_high_byte(text);
  if (set_ == ListEncoding::kAuto && high) {
    // A line whose first part was all ASCII up to the look-ahead is
    // well-formed UTF-8 there.
    const std::span<const unsigned char> head = text.first(std::min(text.size(), kLineLookAhead));
    const bool cut_short = !final || head.size() < text.size();
    set_ = line_taken_ > 0 || is_well_formed_utf8(head, cut_short) ? ListEncoding::kUtf8
                                                                   : ListEncoding::kCp437;
  }
  begin_ += text.size();
  line_taken_ += text.size();
  line_open_ = true;
  // Code page 437 text, and ASCII in any set, is handed out as it stands.
  if (set_ == ListEncoding::kAuto || set_ == ListEncoding::kCp437 ||
      (set_ == ListEncoding::kUtf8 && !high)) {
    line_given_ += text.size();
    return text;
  }
  converted_.clear();
  Cp437Conversion& conversion =
      set_ == ListEncoding::kUtf8 ? *conversions_.utf8 : *conversions_.other;
  const std::size_t used = conversion.convert(text, final, converted_, line_note_.question_mark);
  line_note_.length_change += conversion.take_length_change();
  // A sequence cut short stays for the next part.
  begin_ -= text.size() - used;
  line_taken_ -= text.size() - used;
  line_given_ += converted_.size();
  return {reinterpret_cast<const unsigned char*>(converted_.data()), converted_.size()};
}

void ListText::end_line() {
  // A line no longer than a record is never dropped, so its length is
  // never told: most lines are of that kind, and need no note.
  if (line_given_ <= kTagRecordLength) line_note_.length_change = 0;
  if (line_note_.question_mark || line_note_.length_change != 0) noted_line_(line_, line_note_);
  ++line_;
  line_taken_ = 0;
  line_given_ = 0;
  line_open_ = false;
  line_note_ = {};
}

std::span<const unsigned char> ListText::produce() {
  if (line_end_pending_) {
    line_end_pending_ = false;
    return bytes_of(kLineEnd);
  }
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
  for (;;) {
    if (skip_line_feed_) {
      if (begin_ == end_) fill();
      if (begin_ < end_ && raw_[begin_] == kLineFeed) ++begin_;
      skip_line_feed_ = false;
    }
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
        data_ended_ = true;
        if (!line_open_) return {};
        end_line();
        return bytes_of(kLineEnd);
      }
      const std::size_t part = std::min(before, kLineLookAhead);
      const std::span<const unsigned char> text =
          convert({start, part}, input_ended_ && part == before);
      if (!text.empty()) return text;
      continue;
    }
    std::span<const unsigned char> text;
    if (before > 0) text = convert({start, before}, true);
    const unsigned char b = *stop;
    if (b == kCtrlZ) {
      data_ended_ = true;
      begin_ = end_;
      if (!line_open_) return {};
    } else {
      ++begin_;
      skip_line_feed_ = b == kCarriageReturn;
    }
    end_line();
    if (text.empty()) return bytes_of(kLineEnd);
    line_end_pending_ = true;
    return text;
  }
}

}  // namespace dirarad
