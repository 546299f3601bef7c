// Tag records as the lines of a tagline list, the way back from a tag
// file: each record less its padding, each byte spelled so that the Linux
// mode (or, for a code page 437 list, the DOS mode) makes the same record
// of the line again, or, for a terminal, so that no control reaches it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "convert/tag_record.h"
#include "platform/charset/charset_conversion.h"

namespace dirarad {

enum class ListForm {
  kUtf8,           // the glyphs in UTF-8, the controls as themselves, tab as tab
  kCp437,          // the bytes as they are, each line ended by CR LF
  kOtherSet,       // the UTF-8 list's characters in another set's bytes
  kTerminal,       // UTF-8 with every control but tab as its glyph
  kTerminalAscii,  // a terminal whose set is not UTF-8: no byte above 127
};

// The most one byte of a record takes in a line, and the most a line takes
// with its end.
inline constexpr std::size_t kLongestSpelling = 8;
inline constexpr std::size_t kLongestListLine = kTagRecordLength * kLongestSpelling + 2;

// What a record's line could not hold, each listed as '?'.
struct LineFaults {
  int cannot_stand = -1;  // the first byte 0, 10 or 13 (a line end) or 26 (the data's end)
  bool lacking = false;   // a character that the list's set lacks
};

class TagList {
 public:
  // in_set: the other set's spellings, for kOtherSet.
  explicit TagList(ListForm form, const Cp437InSet* in_set = nullptr);

  // Writes the line of a record (at most kTagRecordLength bytes) at out,
  // which has room for kLongestListLine bytes: the record less its
  // trailing spaces, then the line end. Answers the end of what it wrote.
  unsigned char* write_line(std::span<const unsigned char> record, unsigned char* out,
                            LineFaults& faults) const;

 private:
  enum Kind : std::uint8_t { kPlain = 0, kCannotStand = 1, kLacking = 2 };
  struct Spelling {
    std::array<unsigned char, kLongestSpelling> bytes{};
    std::uint8_t length = 0;
    std::uint8_t kind = kPlain;
  };

  void spell(unsigned char byte, std::string_view as, Kind kind = kPlain);

  std::array<Spelling, 256> spellings_;
  std::string_view line_end_;
};

}  // namespace dirarad
