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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dirarad {

// The code page 437 byte of a character, or -1 when code page 437 lacks
// it: U+0000 to U+001F and U+007F are bytes 0 to 31 and 127; the glyphs of
// 32 to 126 and 128 to 255 are their bytes; the section and pilcrow signs
// are 21 and 20; the other control positions' glyphs count as lacking.
int cp437_byte_of(char32_t character);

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
  // The bytes given less the characters converted, over the calls since
  // the last take: a character spelled in several bytes ("..." for "…")
  // makes the text longer than the list's own.
  std::int64_t take_length_change() { return std::exchange(length_change_, 0); }

 private:
  Cp437Conversion() = default;
  // Whether the set takes every byte 0 to 127 alone as its ASCII
  // character, and never takes one as part of a longer sequence.
  bool ascii_stands_alone();
  std::size_t convert_utf8(std::span<const unsigned char> text, bool final, std::string& out,
                           bool& question_mark);
  void append_lacking(char32_t character, std::string& out, bool& question_mark);

  locale_t locale_ = nullptr;  // C.UTF-8, whose rules the transliteration follows
  iconv_t from_set_ = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // none for UTF-8
  iconv_t transliteration_ = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  std::string utf8_;  // the text of another set, in UTF-8
  std::unordered_map<char32_t, std::string> spelled_;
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
