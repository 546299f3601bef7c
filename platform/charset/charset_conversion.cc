#include "platform/charset/charset_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "dos/ascii_case.h"
#include "platform/charset/cp437.h"
#include "platform/charset/utf8_sequence.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
constexpr char32_t kSectionSign = 0xA7;
constexpr char32_t kPilcrow = 0xB6;
constexpr unsigned char kQuestionMark = '?';
// A transliteration cache that grows past this is begun again, so that
// text of many different characters costs no unbounded memory.
constexpr std::size_t kMostSpelled = 4096;

// The glyphs of 128 to 255, sorted by character, with their bytes.
using GlyphTable = std::array<std::pair<char32_t, unsigned char>, 128>;

const GlyphTable& high_glyphs() {
  static const GlyphTable table = [] {
    GlyphTable t{};
    for (unsigned b = 128; b < 256; ++b) {
      t[b - 128] = {cp437_glyph(static_cast<unsigned char>(b)), static_cast<unsigned char>(b)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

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

int cp437_byte_of(char32_t character) {
  if (character < 0x7F) return static_cast<int>(character);
  if (character == 0x7F) return 0x7F;
  if (character == kSectionSign) return 21;
  if (character == kPilcrow) return 20;
  const GlyphTable& table = high_glyphs();
  const auto it = std::lower_bound(table.begin(), table.end(),
                                   std::pair<char32_t, unsigned char>{character, 0});
  if (it == table.end() || it->first != character) return -1;
  return it->second;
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

std::size_t Cp437Conversion::convert(std::span<const unsigned char> text, bool final,
                                     std::string& out, bool& question_mark) {
  if (from_set_ == kNoConversion) return convert_utf8(text, final, out, question_mark);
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
  convert_utf8({bytes, utf8_.size()}, true, out, question_mark);
  return used;
}

std::size_t Cp437Conversion::convert_utf8(std::span<const unsigned char> text, bool final,
                                          std::string& out, bool& question_mark) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < 0x80) {
      // A run of ASCII is the same bytes.
      const std::size_t end = i + ascii_run(text.subspan(i));
      out.append(reinterpret_cast<const char*>(text.data() + i), end - i);
      i = end;
      continue;
    }
    Utf8Sequence s = next_utf8_sequence(text.subspan(i));
    if (s.length == 0) {
      if (!final) break;
      s = {text.size() - i, true, 0};
    }
    i += s.length;
    if (s.ill_formed) {
      out += static_cast<char>(kQuestionMark);
      question_mark = true;
      continue;
    }
    const int byte = cp437_byte_of(s.character);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else {
      append_lacking(s.character, out, question_mark);
    }
  }
  return i;
}

void Cp437Conversion::append_lacking(char32_t character, std::string& out, bool& question_mark) {
  const auto known = spelled_.find(character);
  if (known != spelled_.end()) {
    out += known->second;
    length_change_ += static_cast<std::int64_t>(known->second.size()) - 1;
    if (known->second == "?") question_mark = true;
    return;
  }
  const LocaleInPlace pinned(locale_);
  std::string spelled = "?";
  {
    std::array<char, 4> in{};
    std::size_t in_length = 0;
    // The character back in UTF-8, as the transliteration takes it.
    if (character < 0x800) {
      in[0] = static_cast<char>(0xC0 | (character >> 6));
      in[1] = static_cast<char>(0x80 | (character & 0x3F));
      in_length = 2;
    } else if (character < 0x10000) {
      in[0] = static_cast<char>(0xE0 | (character >> 12));
      in[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
      in[2] = static_cast<char>(0x80 | (character & 0x3F));
      in_length = 3;
    } else {
      in[0] = static_cast<char>(0xF0 | (character >> 18));
      in[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
      in[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
      in[3] = static_cast<char>(0x80 | (character & 0x3F));
      in_length = 4;
    }
    std::array<char, 64> buffer;
    char* from = in.data();
    char* to = buffer.data();
    std::size_t room = buffer.size();
    host::iconv(transliteration_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t result = host::iconv(transliteration_, &from, &in_length, &to, &room);
    // A character without a spelling is refused; a spelling longer than
    // the room is none worth having.
    if (result == static_cast<std::size_t>(-1) && !refused_the_text(errno) && errno != E2BIG) {
      raise_conversion_failure(errno);
    }
    if (result != static_cast<std::size_t>(-1) && in_length == 0) {
      spelled.assign(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
      // A spelling never brings a control byte: no character but the
      // controls themselves becomes a line end, a Ctrl-Z or a byte 0.
      const bool control = std::any_of(spelled.begin(), spelled.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
      });
      if (control) spelled = "?";
    }
  }
  if (spelled_.size() >= kMostSpelled) spelled_.clear();
  spelled_.emplace(character, spelled);
  out += spelled;
  length_change_ += static_cast<std::int64_t>(spelled.size()) - 1;
  if (spelled == "?") question_mark = true;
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
