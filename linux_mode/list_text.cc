#include "linux_mode/list_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "dos/byte_scan.h"
#include "dos/bytes_of.h"
#include "dos/control_bytes.h"

namespace dirarad {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Room for a whole look-ahead and a block read beyond it.
constexpr std::size_t kRawSize = 2 * kLineLookAhead;

bool has_high_byte(std::span<const unsigned char> text) { return ascii_run(text) < text.size(); }

// Copies the bytes from p on to out, up to the first that ends a line (CR,
// LF, Ctrl-Z) or lies above ASCII: where it stopped, end when none came.
// out has room for end - p bytes, and may be written beyond the last byte
// copied within it. One pass over a line that is plain ASCII, which nearly
// every line of a list is.
const unsigned char* copy_ascii_text(const unsigned char* p, const unsigned char* end,
                                     unsigned char* out) {
#if defined(__SSE2__)
  const byte_scan::FourBytes stops(kCarriageReturn, kLineFeed, kCtrlZ, kCtrlZ);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned found = stops.found_in(v) | static_cast<unsigned>(_mm_movemask_epi8(v));
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
    out += 16;
  }
#endif
  while (p != end && *p < 0x80 && *p != kCarriageReturn && *p != kLineFeed && *p != kCtrlZ) {
    *out++ = *p++;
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
      raw_(kRawSize) {}

std::size_t ListText::read(std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (pending_.empty() && !line_end_pending_) {
      done += whole_lines(into.subspan(done));
      if (done == into.size()) break;
    }
    if (pending_.empty()) {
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

// Whole lines, each converted at once with its CR LF, as far as into and
// the read buffer go: the way nearly every line takes.
std::size_t ListText::whole_lines(std::span<unsigned char> into) {
  if (!started_ || line_open_ || line_end_pending_) return 0;
  std::size_t done = 0;
  for (;;) {
    if (skip_line_feed_) {
      if (begin_ == end_) return done;
      if (raw_[begin_] == kLineFeed) ++begin_;
      skip_line_feed_ = false;
    }
    const unsigned char* const start = raw_.data() + begin_;
    // A plain ASCII line is the same in every set but another's: copied
    // while it is scanned.
    if (set_ != ListEncoding::kOther && into.size() - done > kLineEnd.size()) {
      const std::size_t room = into.size() - done - kLineEnd.size();
      const unsigned char* const limit = start + std::min(end_ - begin_, room);
      const unsigned char* const stop = copy_ascii_text(start, limit, into.data() + done);
      if (stop != limit && (*stop == kCarriageReturn || *stop == kLineFeed)) {
        const auto length = static_cast<std::size_t>(stop - start);
        std::memcpy(into.data() + done + length, kLineEnd.data(), kLineEnd.size());
        done += length + kLineEnd.size();
        begin_ += length + 1;
        skip_line_feed_ = *stop == kCarriageReturn;
        end_line();
        continue;
      }
      // In UTF-8, the ASCII copied stands; the rest of the line is
      // converted after it.
      if (stop != limit && *stop > 0x7F && set_ == ListEncoding::kUtf8 &&
          utf8_rest_of_line(start, stop, into.subspan(done), done)) {
        continue;
      }
    }
    const unsigned char* const stop =
        find_first_of(start, raw_.data() + end_, kCarriageReturn, kLineFeed, kCtrlZ, kCtrlZ);
    const auto length = static_cast<std::size_t>(stop - start);
    if (stop == raw_.data() + end_ || *stop == kCtrlZ) return done;
    const unsigned char b = *stop;
    const std::span<const unsigned char> text =
        length > 0 ? convert({start, length}, true) : std::span<const unsigned char>();
    ++begin_;
    skip_line_feed_ = b == kCarriageReturn;
    end_line();
    if (text.size() + kLineEnd.size() > into.size() - done) {
      // The rest of the line is handed out by the next reads.
      pending_ = text;
      line_end_pending_ = true;
      return done;
    }
    if (!text.empty()) std::memcpy(into.data() + done, text.data(), text.size());
    std::memcpy(into.data() + done + text.size(), kLineEnd.data(), kLineEnd.size());
    done += text.size() + kLineEnd.size();
  }
}

bool ListText::utf8_rest_of_line(const unsigned char* start, const unsigned char* rest,
                                 std::span<unsigned char> into, std::size_t& done) {
  const unsigned char* const raw_end = raw_.data() + end_;
  const unsigned char* const stop =
      find_first_of(rest, raw_end, kCarriageReturn, kLineFeed, kCtrlZ, kCtrlZ);
  if (stop == raw_end || *stop == kCtrlZ) return false;
  converted_.clear();
  bool question_mark = false;
  (void)conversions_.utf8->convert({rest, static_cast<std::size_t>(stop - rest)}, true, converted_,
                                   question_mark);
  const std::int64_t length_change = conversions_.utf8->take_length_change();
  const auto ascii = static_cast<std::size_t>(rest - start);
  const std::size_t length = ascii + converted_.size();
  if (length + kLineEnd.size() > into.size()) return false;
  std::memcpy(into.data() + ascii, converted_.data(), converted_.size());
  std::memcpy(into.data() + length, kLineEnd.data(), kLineEnd.size());
  done += length + kLineEnd.size();
  begin_ = static_cast<std::size_t>(stop - raw_.data()) + 1;
  skip_line_feed_ = *stop == kCarriageReturn;
  line_note_ = {question_mark, length_change};
  end_line();
  return true;
}

bool ListText::fill() {
  if (input_ended_) return false;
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
  return {reinterpret_cast<const unsigned char*>(converted_.data()), converted_.size()};
}

void ListText::end_line() {
  if (line_note_.question_mark || line_note_.length_change != 0) noted_line_(line_, line_note_);
  ++line_;
  line_taken_ = 0;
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
