#include "platform/charset/charset_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/ascii_case.h"
#include "dos/control_bytes.h"
#include "platform/charset/cp437.h"
#include "platform/charset/cp437_bytes.h"
#include "platform/charset/utf8_sequence.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
constexpr unsigned char kQuestionMark = '?';
// The spellings kept: a direct-mapped table of slots, so that text of many
// different characters costs no unbounded memory.
constexpr unsigned kSpellingSlotBits = 12;
constexpr std::size_t kLongestSpelling = 64;

// The locale in place for as long as it lives.
class LocaleInPlace {
 public:
  explicit LocaleInPlace(locale_t locale) : kept_(uselocale(locale)) {}
  LocaleInPlace(const LocaleInPlace&) = delete;
  LocaleInPlace& operator=(const LocaleInPlace&) = delete;
  ~LocaleInPlace() { uselocale(kept_); }

 private:
  locale_t kept_;
};

// More than the host maps to open a conversion: a locale's files, a
// conversion module and the cache that finds it.
constexpr std::size_t kOpenRoom = 8 * 1024 * 1024;

// Seen from outside, so that the probe is really made.
void* volatile room_seen = nullptr;

// Whether the host is short of memory now. A locale or a conversion
// module that cannot be mapped is said to be missing, so that a failure to
// open one reads as a missing file where the memory is to blame.
bool short_of_memory() {
  void* const room = std::malloc(kOpenRoom);
  if (room == nullptr) return true;
  room_seen = room;
  std::free(room);
  room_seen = nullptr;
  return false;
}

// A failure of the host's conversion calls: no memory, or another
// failure that no text of the user's is to blame for.
[[noreturn]] void raise_conversion_failure(int error) {
  if (error == ENOMEM || short_of_memory()) throw std::bad_alloc();
  throw ConversionFailure{error};
}

// Whether iconv refused a text for what it holds, not for the host.
bool refused_the_text(int error) { return error == EILSEQ || error == EINVAL; }

// Room beyond the bytes expected: the conversion writes whole words past
// its place.
constexpr std::size_t kStoreWidth = 16;

// Where a conversion writes: a text that grows as it must, from room for
// expected bytes, or a span, as far as it goes. The conversion keeps its
// place and the room's end in its own variables: a byte written through a
// char pointer could be any object's, so a member would be read again
// after each.
class GrowingOutput {
 public:
  GrowingOutput(std::string& text, std::size_t expected) : text_(text), start_(text.size()) {
    text_.resize(start_ + expected + kStoreWidth);
  }
  char* start() { return text_.data() + start_; }
  char* end() { return text_.data() + text_.size(); }
  // Room for count bytes at at, which moves with the text.
  bool make_room(char*& at, char*& end, std::size_t count) {
    // Half as much again, so that a text of long spellings grows it
    // seldom.
    const auto offset = static_cast<std::size_t>(at - text_.data());
    text_.resize(std::max(offset + count, text_.size() + text_.size() / 2));
    at = text_.data() + offset;
    end = text_.data() + text_.size();
    return true;
  }
  void finish(char* at) { text_.resize(static_cast<std::size_t>(at - text_.data())); }

 private:
  std::string& text_;
  std::size_t start_;
};

class FixedOutput {
 public:
  explicit FixedOutput(std::span<unsigned char> into) : into_(into) {}
  char* start() { return reinterpret_cast<char*>(into_.data()); }
  char* end() { return start() + into_.size(); }
  bool make_room(char*&, char*&, std::size_t) { return false; }
  void finish(char*) {}

 private:
  std::span<unsigned char> into_;
};

}  // namespace

// Eight bytes at a time.
std::size_t ascii_run(std::span<const unsigned char> text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && text[i] < 0x80) ++i;
  return i;
}

bool is_well_formed_utf8(std::span<const unsigned char> text, bool cut_short_allowed) {
  while (!text.empty()) {
    const Utf8Sequence s = next_utf8_sequence(text);
    if (s.ill_formed) return false;
    if (s.length == 0) return cut_short_allowed;
    text = text.subspan(s.length);
  }
  return true;
}

std::unique_ptr<Cp437Conversion> Cp437Conversion::open(std::string_view set, std::string& why) {
  // Made first, so that what is opened below is closed by its destructor.
  std::unique_ptr<Cp437Conversion> conversion(new Cp437Conversion());
  conversion->locale_ = host::newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
  if (conversion->locale_ == nullptr) raise_conversion_failure(errno);
  if (!equal_ignoring_ascii_case(set, "utf-8") && !equal_ignoring_ascii_case(set, "utf8")) {
    conversion->from_set_ = host::iconv_open("UTF-8", std::string(set).c_str());
    if (conversion->from_set_ == kNoConversion) {
      const int error = errno;
      if (error != EINVAL || short_of_memory()) raise_conversion_failure(error);
      why = "unknown character set";
      return nullptr;
    }
    if (!conversion->ascii_stands_alone()) {
      why = "bytes 0 to 127 are not ASCII in that character set";
      return nullptr;
    }
  }
  {
    const LocaleInPlace pinned(conversion->locale_);
    conversion->transliteration_ = host::iconv_open("IBM437//TRANSLIT", "UTF-8");
  }
  // Code page 437 is always there: the host cannot open it.
  if (conversion->transliteration_ == kNoConversion) raise_conversion_failure(errno);
  return conversion;
}

Cp437Conversion::~Cp437Conversion() {
  if (transliteration_ != kNoConversion) host::iconv_close(transliteration_);
  if (from_set_ != kNoConversion) host::iconv_close(from_set_);
  if (locale_ != nullptr) host::freelocale(locale_);
}

bool Cp437Conversion::ascii_stands_alone() {
  const auto convert = [this](std::string_view in, std::string& out) {
    host::iconv(from_set_, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 64> buffer;
    char* from = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t result = host::iconv(from_set_, &from, &left, &to, &room);
    if (result == static_cast<std::size_t>(-1) && !refused_the_text(errno)) {
      raise_conversion_failure(errno);
    }
    out.assign(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    return result != static_cast<std::size_t>(-1) && left == 0;
  };
  std::string out;
  for (unsigned b = 0; b < 128; ++b) {
    const char c = static_cast<char>(b);
    if (!convert({&c, 1}, out) || out != std::string_view(&c, 1)) return false;
  }
  for (unsigned b = 128; b < 256; ++b) {
    const std::array<char, 2> pair{static_cast<char>(b), 'A'};
    // A byte that takes the "A" after it into a character of its own.
    std::string alone;
    const bool stands_alone = convert({pair.data(), 1}, alone);
    if (convert({pair.data(), 2}, out) && (!stands_alone || out != alone + "A")) return false;
  }
  host::iconv(from_set_, nullptr, nullptr, nullptr, nullptr);
  return true;
}

struct Cp437Conversion::Spelling {
  char32_t character = 0;  // 0 in a slot not yet used: no ASCII character is lacking
  std::uint8_t length = 0;
  std::array<char, kLongestSpelling> bytes{};

  bool is_question_mark() const { return length == 1 && bytes[0] == '?'; }
};

std::size_t Cp437Conversion::convert(std::span<const unsigned char> text, bool final,
                                     std::string& out, bool& question_mark) {
  if (from_set_ == kNoConversion) {
    GrowingOutput growing(out, text.size());
    return convert_utf8<Until::kTextEnd>(text, final, growing, question_mark).used;
  }
  // Another set: to UTF-8 first, each byte the set refuses a '?' of its own.
  utf8_.clear();
  std::size_t used = 0;
  std::array<char, 4096> buffer;
  while (used < text.size()) {
    char* from = reinterpret_cast<char*>(const_cast<unsigned char*>(text.data() + used));
    std::size_t left = text.size() - used;
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t result = host::iconv(from_set_, &from, &left, &to, &room);
    const int error = errno;
    utf8_.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    used = text.size() - left;
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (!refused_the_text(error)) raise_conversion_failure(error);
    if (error == EINVAL && !final) break;
    utf8_ += '?';
    question_mark = true;
    ++used;
    host::iconv(from_set_, nullptr, nullptr, nullptr, nullptr);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8_.data());
  GrowingOutput growing(out, utf8_.size());
  convert_utf8<Until::kTextEnd>({bytes, utf8_.size()}, true, growing, question_mark);
  return used;
}

const Cp437Conversion::Spelling& Cp437Conversion::spelling_of(char32_t character) {
  constexpr std::size_t kSlots = std::size_t{1} << kSpellingSlotBits;
  if (!spellings_) spellings_ = std::make_unique<Spelling[]>(kSlots);
  // Fibonacci hashing: the characters of one script, next to each other,
  // take slots far apart.
  const std::uint32_t hash = static_cast<std::uint32_t>(character) * 0x9E3779B1u;
  Spelling& slot = spellings_[hash >> (32 - kSpellingSlotBits)];
  if (slot.character != character) spell(character, slot);
  return slot;
}

Cp437Conversion::Converted Cp437Conversion::convert_line(std::span<const unsigned char> text,
                                                         std::span<unsigned char> into,
                                                         bool& question_mark) {
  FixedOutput out(into);
  return convert_utf8<Until::kLineEnd>(text, false, out, question_mark);
}

Cp437Conversion::Converted Cp437Conversion::convert_lines(std::span<const unsigned char> text,
                                                          std::string& out, bool& question_mark) {
  GrowingOutput growing(out, text.size());
  return convert_utf8<Until::kDataEnd>(text, false, growing, question_mark);
}

// The entries are found by the bytes of the character as they stand, the
// lead lowest, less the bits that every such character has: a two-byte
// character 110xxxxx 10yyyyyy by 00yyyyyy 000xxxxx, one of three bytes
// with the lead E2, 11100010 10xxxxxx 10yyyyyy, by 01yyyyyy 00xxxxxx (a
// place of the block general punctuation to the miscellaneous symbols).
// Many places are no character's, or an overlong form's: they are never
// taken.
constexpr std::size_t kE2Entries = 0x4000;
constexpr std::size_t kEntries = 2 * kE2Entries;

// The character of an entry's place, or 0 for a place of none.
char32_t character_of_entry(std::size_t entry) {
  const std::size_t low = entry & 0xFF, high = entry >> 8 & 0x3F;
  if (entry >= kE2Entries) return low < 0x40 ? static_cast<char32_t>(0x2000 | low << 6 | high) : 0;
  const auto value = static_cast<char32_t>(low << 6 | high);
  return low < 0x20 && value >= kFirstTwoByte ? value : 0;
}

void Cp437Conversion::make_entries() {
  entries_ = std::make_unique<Entry[]>(kEntries);
  for (std::size_t i = 0; i < kEntries; ++i) {
    Entry& entry = entries_[i];
    const char32_t character = character_of_entry(i);
    entry.taken = i < kE2Entries ? 2 : 3;
    if (character == 0) {
      entry.length = Entry::kLong;
    } else if (const int byte = cp437_byte_of(character); byte > 0) {
      entry.bytes[0] = static_cast<char>(byte);
      entry.length = 1;
    }
  }
}

void Cp437Conversion::fill_entry(std::size_t index) {
  Spelling spelling;
  spell(character_of_entry(index), spelling);
  Entry& entry = entries_[index];
  if (spelling.length > entry.bytes.size()) {
    entry.length = Entry::kLong;
    return;
  }
  entry.length = spelling.length;
  entry.question_mark = spelling.is_question_mark();
  std::memcpy(entry.bytes.data(), spelling.bytes.data(), spelling.length);
}

template <Cp437Conversion::Until kUntil, typename Output>
Cp437Conversion::Converted Cp437Conversion::convert_utf8(std::span<const unsigned char> text,
                                                         bool final, Output& out,
                                                         bool& question_mark) {
  if (!entries_) make_entries();
  const Entry* const entries = entries_.get();
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();
  char* o = out.start();
  char* o_end = out.end();
  const auto room_for = [&](std::size_t count) {
    return static_cast<std::size_t>(o_end - o) >= count || out.make_room(o, o_end, count);
  };
  bool marked = false;
  std::int64_t length_change = 0;
  // The first three bytes at at as one value, the lead lowest.
  const auto first_bytes = [](const unsigned char* at) __attribute__((always_inline)) {
    std::uint32_t w;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&w, at, sizeof w);
    } else {
      w = at[0] | static_cast<std::uint32_t>(at[1]) << 8 | static_cast<std::uint32_t>(at[2]) << 16;
    }
    return w;
  };
  // A character of two bytes, or of three with the lead byte E2, is its
  // entry: one look, and the same steps whether code page 437 has it or
  // spells it, so that text that mixes the two costs no guess. Where it
  // stands at at, it is taken to o: where it has an entry that is known,
  // true, and at and o step over it.
  const auto take_entry = [&](const unsigned char*& at, char*& to) __attribute__((always_inline)) {
    // The first bytes as one value, the lead lowest. (Bitwise, not
    // short-circuit, with both places and one kept by a mask: text that
    // mixes the two kinds would make a branch a guess.)
    const std::uint32_t w = first_bytes(at);
    const bool two = (w & 0xC0E0u) == 0x80C0u;
    const bool three = (w & 0xC0C0FFu) == 0x8080E2u;
    if (!(two | three)) return false;
    const std::size_t two_index = w & 0x3F1Fu;
    const std::size_t three_index = ((w >> 8) & 0x3F3Fu) | kE2Entries;
    const std::size_t index = three_index ^ ((two_index ^ three_index) &
                                             (std::size_t{0} - static_cast<std::size_t>(two)));
    if (entries[index].length >= Entry::kLong) {
      if (entries[index].length == Entry::kUnknown) fill_entry(index);
      if (entries[index].length == Entry::kLong) return false;
    }
    const Entry& entry = entries[index];
    // The bytes after the spelling are written over after it.
    std::memcpy(to, &entry, sizeof entry);
    to += entry.length;
    at += entry.taken;
    length_change += entry.length - 1;
    marked |= entry.question_mark;
    return true;
  };
  while (p != end) {
#if defined(__SSE2__)
    // Thirty-two bytes at a time: copied as they are, then each character
    // of an entry among them taken in turn, and the bytes after it copied
    // again after what it gave. Which bytes are such characters, whole and
    // well-formed, and so where the next thirty-two begin, is found for
    // all of them at once, so that no character waits for the one before
    // it. (The copy after a character reads thirty-two bytes beyond it;
    // sixteen characters give at most five bytes each.)
    constexpr std::ptrdiff_t kWidth = 32;
    if (end - p >= 2 * kWidth + 2 && room_for(4 * kWidth)) {
      const auto load = [](const unsigned char* from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      };
      const auto store = [](char* to, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      };
      // The bytes of the two halves that are, as a mask of 32 bits.
      const auto mask = [](__m128i low, __m128i high) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                                          static_cast<std::uint32_t>(_mm_movemask_epi8(high))
                                              << 16);
      };
      const __m128i v0 = load(p), v1 = load(p + 16);
      store(o, v0);
      store(o + 16, v1);
      const std::uint64_t high = mask(v0, v1);
      // Compared as signed, the bytes above ASCII are below 0: those from
      // C0 lead a sequence, the others follow a lead.
      const __m128i before_leads = _mm_set1_epi8(-65);
      const std::uint64_t all_leads =
          mask(_mm_cmpgt_epi8(v0, before_leads), _mm_cmpgt_epi8(v1, before_leads)) & high;
      // The lead bytes of the entries' characters, C2 to DF (moved to -128
      // to -99) and E2, and the bytes that should follow them.
      const __m128i move = _mm_set1_epi8(0x42), last_two = _mm_set1_epi8(-98);
      const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
      const std::uint64_t two = mask(_mm_cmplt_epi8(_mm_sub_epi8(v0, move), last_two),
                                     _mm_cmplt_epi8(_mm_sub_epi8(v1, move), last_two));
      const std::uint64_t three = mask(_mm_cmpeq_epi8(v0, e2), _mm_cmpeq_epi8(v1, e2));
      // Any other lead, a follower where none should be or none where one
      // should, ends what is taken here; and so does a control (the line
      // ends among them), which is taken one by one below.
      std::uint64_t stops = (std::uint64_t{1} << kWidth) | (all_leads & ~(two | three)) |
                            ((high & ~all_leads) ^ ((two << 1) | (three << 1) | (three << 2)));
      if constexpr (kUntil != Until::kTextEnd) {
        const __m128i space = _mm_set1_epi8(' ');
        std::uint64_t controls = mask(_mm_cmplt_epi8(v0, space), _mm_cmplt_epi8(v1, space)) & ~high;
        if constexpr (kUntil == Until::kDataEnd) {
          // Lines go on through their ends, which stand as they are.
          const __m128i cr = _mm_set1_epi8(kCarriageReturn), lf = _mm_set1_epi8(kLineFeed);
          controls &= ~mask(_mm_or_si128(_mm_cmpeq_epi8(v0, cr), _mm_cmpeq_epi8(v0, lf)),
                            _mm_or_si128(_mm_cmpeq_epi8(v1, cr), _mm_cmpeq_epi8(v1, lf)));
        }
        stops |= controls;
      }
      auto stop = static_cast<unsigned>(std::countr_zero(stops));
      std::uint64_t leads = (two | three) & ((std::uint64_t{1} << stop) - 1);
      const auto followers_of = [&](std::uint64_t chosen) {
        return ((chosen & two) << 1) | ((chosen & three) << 1) | ((chosen & three) << 2);
      };
      // The last character is taken only when it ends before the stop.
      if (leads != 0 && (followers_of(leads) >> stop) != 0) {
        stop = static_cast<unsigned>(63 - std::countl_zero(leads));
        leads &= ~(std::uint64_t{1} << stop);
      }
      std::ptrdiff_t grown = 0;  // bytes written less bytes taken, so far
      std::int64_t change = 0;   // bytes written less characters taken
      bool marks = false;
      while (leads != 0) {
        const auto i = static_cast<std::ptrdiff_t>(std::countr_zero(leads));
        const std::uint32_t w = first_bytes(p + i);
        const std::size_t index =
            (w & 0x20u) == 0 ? std::size_t{w & 0x3F1Fu} : (((w >> 8) & 0x3F3Fu) | kE2Entries);
        if (entries[index].length >= Entry::kLong) {
          if (entries[index].length == Entry::kUnknown) fill_entry(index);
          // A long spelling: the character is one for the steps below.
          if (entries[index].length == Entry::kLong) {
            stop = static_cast<unsigned>(i);
            break;
          }
        }
        const Entry& entry = entries[index];
        char* const to = o + i + grown;
        // The bytes after the spelling are written over after it.
        std::memcpy(to, &entry, sizeof entry);
        const unsigned char* const after = p + i + entry.taken;
        store(to + entry.length, load(after));
        store(to + entry.length + 16, load(after + 16));
        grown += entry.length - entry.taken;
        change += entry.length - 1;
        marks |= entry.question_mark;
        leads &= leads - 1;
      }
      length_change += change;
      marked |= marks;
      p += stop;
      o += stop + grown;
      if (stop == kWidth) continue;
    }
#endif
    const unsigned char lead = *p;
    if (lead < 0x80) {
      if (kUntil != Until::kTextEnd && (lead == kCtrlZ || lead == 0)) break;
      if (kUntil == Until::kLineEnd && (lead == kCarriageReturn || lead == kLineFeed)) break;
      if (!room_for(1)) break;
      *o++ = static_cast<char>(lead);
      ++p;
      continue;
    }
    if (end - p >= 4 && room_for(sizeof(Entry)) && take_entry(p, o)) continue;
    // Any other sequence, as Unicode tells a sequence from an ill-formed
    // part.
    Utf8Sequence s = next_utf8_sequence({p, static_cast<std::size_t>(end - p)});
    if (s.length == 0) {
      if (!final) break;
      s = {static_cast<std::size_t>(end - p), true, 0};
    }
    if (s.ill_formed) {
      if (!room_for(1)) break;
      *o++ = static_cast<char>(kQuestionMark);
      marked = true;
    } else if (const int byte = cp437_byte_of(s.character); byte > 0) {
      if (!room_for(1)) break;
      *o++ = static_cast<char>(byte);
    } else {
      const Spelling& spelling = spelling_of(s.character);
      if (!room_for(spelling.length)) break;
      std::memcpy(o, spelling.bytes.data(), spelling.length);
      o += spelling.length;
      length_change += static_cast<std::int64_t>(spelling.length) - 1;
      marked |= spelling.is_question_mark();
    }
    p += s.length;
  }
  // From where the output starts now: a text that grew has moved.
  const auto written = static_cast<std::size_t>(o - out.start());
  out.finish(o);
  length_change_ += length_change;
  question_mark |= marked;
  return {static_cast<std::size_t>(p - text.data()), written};
}

void Cp437Conversion::spell(char32_t character, Spelling& slot) {
  // The character back in UTF-8, as the transliteration takes it.
  std::array<char, 4> utf8{};
  std::size_t utf8_length = 0;
  if (character < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (character >> 6));
    utf8[1] = static_cast<char>(0x80 | (character & 0x3F));
    utf8_length = 2;
  } else if (character < 0x10000) {
    utf8[0] = static_cast<char>(0xE0 | (character >> 12));
    utf8[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (character & 0x3F));
    utf8_length = 3;
  } else {
    utf8[0] = static_cast<char>(0xF0 | (character >> 18));
    utf8[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    utf8[3] = static_cast<char>(0x80 | (character & 0x3F));
    utf8_length = 4;
  }
  const std::optional<std::size_t> length = transliterate({utf8.data(), utf8_length}, slot.bytes);
  // A spelling never brings a control byte: no character but the controls
  // themselves becomes a line end, a Ctrl-Z or a byte 0.
  const bool control =
      length &&
      std::any_of(slot.bytes.begin(), slot.bytes.begin() + static_cast<long>(*length), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
      });
  if (length && !control) {
    slot.length = static_cast<std::uint8_t>(*length);
  } else {
    slot.bytes[0] = static_cast<char>(kQuestionMark);
    slot.length = 1;
  }
  slot.character = character;
}

std::optional<std::size_t> Cp437Conversion::transliterate(std::span<char> utf8,
                                                          std::span<char> spelled) {
  const LocaleInPlace pinned(locale_);
  char* from = utf8.data();
  std::size_t left = utf8.size();
  char* to = spelled.data();
  std::size_t room = spelled.size();
  host::iconv(transliteration_, nullptr, nullptr, nullptr, nullptr);
  const std::size_t result = host::iconv(transliteration_, &from, &left, &to, &room);
  if (result == static_cast<std::size_t>(-1)) {
    const int error = errno;
    // A character without a spelling is refused; a spelling longer than
    // the room is none worth having.
    if (!refused_the_text(error) && error != E2BIG) raise_conversion_failure(error);
    return std::nullopt;
  }
  if (left != 0) return std::nullopt;
  return static_cast<std::size_t>(to - spelled.data());
}

Cp437InSet cp437_in_set(std::string_view set) {
  Cp437InSet in_set;
  // The sets that a list may be read in are the sets it may be written in.
  try {
    if (!Cp437Conversion::open(set, in_set.refused)) return in_set;
  } catch (const ConversionFailure& failure) {
    in_set.error = failure.error;
    return in_set;
  }
  const iconv_t conversion = host::iconv_open(std::string(set).c_str(), "UTF-8");
  if (conversion == kNoConversion) {
    in_set.error = errno;
    if (in_set.error == ENOMEM || short_of_memory()) throw std::bad_alloc();
    return in_set;
  }
  std::string character;
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    character.clear();
    // Of the control positions, only 21 and 20 are taken back from their
    // glyphs.
    if ((byte < 32 && byte != 20 && byte != 21) || byte == 127) {
      character += static_cast<char>(byte);
    } else {
      append_cp437_utf8(character, byte);
    }
    std::array<char, 32> buffer;
    char* from = character.data();
    std::size_t left = character.size();
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const bool converted =
        host::iconv(conversion, &from, &left, &to, &room) != static_cast<std::size_t>(-1) &&
        host::iconv(conversion, nullptr, nullptr, &to, &room) != static_cast<std::size_t>(-1);
    if (converted) {
      in_set.spelled[b].assign(buffer.data(), to);
      continue;
    }
    if (!refused_the_text(errno)) {
      in_set.error = errno;
      break;
    }
    // A character refused part way: the next begins in the first state.
    host::iconv(conversion, nullptr, nullptr, nullptr, nullptr);
  }
  host::iconv_close(conversion);
  if (in_set.error == ENOMEM || (in_set.error != 0 && short_of_memory())) throw std::bad_alloc();
  return in_set;
}

}  // namespace dirarad
