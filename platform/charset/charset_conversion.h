// Text in a character set of the user's into code page 437, the bytes the
// converter takes. The C library's transliteration spells what code page
// 437 lacks, always under the C.UTF-8 locale's rules, so that the user's
// own locale never changes a byte of the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dirarad {

// The length of the ASCII bytes (0 to 127) that begin text.
std::size_t ascii_run(std::span<const unsigned char> text);

// Well-formed UTF-8 throughout (no overlong form, no surrogate, nothing
// above U+10FFFF); a sequence cut short by the end counts as well-formed
// when cut_short_allowed (the text is the first part of a longer one).
bool is_well_formed_utf8(std::span<const unsigned char> text, bool cut_short_allowed);

// A conversion that the host could not open or make: no descriptor left,
// the C library's conversion modules or the C.UTF-8 locale missing. It is
// not the user's character set that is to blame.
struct ConversionFailure {
  int error = 0;
};

// Where a text's bytes are converted to code page 437.
class Cp437Conversion {
 public:
  // The conversion from "utf-8" or from another set that iconv knows, in
  // which every byte 0 to 127 stands alone for its ASCII character, with
  // the transliteration that spells what code page 437 lacks, all opened
  // now, before any text comes; null, with why set to the reason, for a
  // set refused. Raises ConversionFailure, or std::bad_alloc when the host
  // has no memory for them.
  static std::unique_ptr<Cp437Conversion> open(std::string_view set, std::string& why);

  Cp437Conversion(const Cp437Conversion&) = delete;
  Cp437Conversion& operator=(const Cp437Conversion&) = delete;
  ~Cp437Conversion();

  // Converts text, which holds no line end, appending the code page 437
  // bytes to out. Unless final, a sequence cut short at the end is left for
  // the next call: answers the bytes used. question_mark is set when a
  // character or an ill-formed part became '?'. Raises as open does.
  std::size_t convert(std::span<const unsigned char> text, bool final, std::string& out,
                      bool& question_mark);
  struct Converted {
    std::size_t used = 0;
    std::size_t written = 0;
  };
  // UTF-8 text, converted as convert converts it into into, but only up to
  // its first CR, LF, Ctrl-Z or byte 0 (the bytes that end a line's plain
  // text), and as far as into has room: the bytes used (where that byte
  // stands, when it came) and the bytes written. A sequence that the
  // text's end cuts short is left. Raises as open does.
  Converted convert_line(std::span<const unsigned char> text, std::span<unsigned char> into,
                         bool& question_mark);
  // UTF-8 lines, converted as convert converts them, appended to out, their
  // line ends (CR, LF) kept as they stand: up to the first Ctrl-Z or byte
  // 0 (the bytes used, and where that byte stands when it came) and the
  // bytes appended. A sequence that the text's end cuts short is left.
  // Raises as open does.
  Converted convert_lines(std::span<const unsigned char> text, std::string& out,
                          bool& question_mark);
  // The bytes given less the characters converted, over the calls since
  // the last take: a character spelled in several bytes ("..." for "…")
  // makes the text longer than the list's own.
  std::int64_t take_length_change() { return std::exchange(length_change_, 0); }

 private:
  Cp437Conversion() = default;
  // Whether the set takes every byte 0 to 127 alone as its ASCII
  // character, and never takes one as part of a longer sequence.
  bool ascii_stands_alone();
  struct Spelling;
  // A character's code page 437 byte, or its spelling of up to five bytes.
  // Eight bytes, copied at once: the bytes first.
  struct Entry {
    static constexpr std::uint8_t kUnknown = 255;  // not yet spelled
    static constexpr std::uint8_t kLong = 254;     // spelled in more bytes than these
    std::array<char, 5> bytes{};
    std::uint8_t length = kUnknown;
    std::uint8_t taken = 0;      // the bytes of the character in UTF-8
    bool question_mark = false;  // the spelling is '?'
  };

  // How far a conversion goes: to the text's end; to the first CR, LF,
  // Ctrl-Z or byte 0; or to the first Ctrl-Z or byte 0.
  enum class Until { kTextEnd, kLineEnd, kDataEnd };
  // Output: where the bytes go, a text that grows or a span that stops the
  // conversion when full.
  template <Until kUntil, typename Output>
  Converted convert_utf8(std::span<const unsigned char> text, bool final, Output& out,
                         bool& question_mark);
  // The spelling of a character that code page 437 lacks: '?' where there
  // is none, and never a control byte.
  const Spelling& spelling_of(char32_t character);
  // The spelling not yet kept, into its slot.
  [[gnu::noinline]] void spell(char32_t character, Spelling& slot);
  // The entries of the characters that text holds most, made when the
  // first text is converted; and the spelling of one that had none yet.
  void make_entries();
  [[gnu::noinline]] void fill_entry(std::size_t index);
  // The transliteration of the character given in UTF-8 into spelled: its
  // length, or nothing where it has no spelling that fits. Raises as
  // open does when the host fails it.
  std::optional<std::size_t> transliterate(std::span<char> utf8, std::span<char> spelled);

  locale_t locale_ = nullptr;  // C.UTF-8, whose rules the transliteration follows
  iconv_t from_set_ = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // none for UTF-8
  iconv_t transliteration_ = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  std::string utf8_;  // the text of another set, in UTF-8
  // The characters of two bytes in UTF-8 and of the lead byte E2 (dashes,
  // quotes, the ellipsis, the euro, arrows, box drawing): an entry each.
  std::unique_ptr<Entry[]> entries_;
  // The spellings of other characters met, a slot for each by its hash;
  // allocated when the first is met. Bounded, whatever the text.
  std::unique_ptr<Spelling[]> spellings_;
  std::int64_t length_change_ = 0;
};

// Code page 437 the other way, into another set, for a list written in
// it: for each byte, the set's bytes of the character that the Linux mode
// takes back as that byte (the controls for 1 to 31 and 127, the section
// and pilcrow signs for 21 and 20, the glyphs for the rest), or nothing
// where the set lacks that character. Bytes 0, 10, 13 and 26 have no
// character that a list line can hold; their entries mean nothing.
struct Cp437InSet {
  std::array<std::string, 256> spelled;
  std::string refused;  // why the set is refused, as Cp437Conversion::open says
  int error = 0;        // the errno of a conversion the host could not open or make
};

// Raises std::bad_alloc when the host has no memory for the conversions.
Cp437InSet cp437_in_set(std::string_view set);

}  // namespace dirarad
