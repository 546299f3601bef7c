#include "linux_mode/tag_list.h"

#include <cstring>
#include <string>

#include "platform/charset/cp437.h"

namespace dirarad {

namespace {

constexpr unsigned char kTab = 9;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kPilcrow = 20;
constexpr unsigned char kSectionSign = 21;
constexpr unsigned char kPadding = ' ';

// Bytes that end a line (10, 13), end the data (26) or are dropped by
// the list's reader (0).
bool cannot_stand(unsigned char byte) {
  return byte == 0 || byte == '\n' || byte == '\r' || byte == 0x1a;
}

bool is_control(unsigned char byte) { return byte < 32 || byte == kDelete; }

std::string utf8_glyph(unsigned char byte) {
  std::string glyph;
  append_cp437_utf8(glyph, byte);
  return glyph;
}

}  // namespace

TagList::TagList(ListForm form, const Cp437InSet* in_set)
    : line_end_(form == ListForm::kCp437 ? "\r\n" : "\n") {
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string itself(1, static_cast<char>(byte));
    if (cannot_stand(byte)) {
      spell(byte, "?", kCannotStand);
      continue;
    }
    // The Linux mode takes a control character back as its byte, and the
    // section and pilcrow signs as 21 and 20, the editor's own glyphs of
    // those bytes.
    const bool glyph_of_control = byte == kPilcrow || byte == kSectionSign;
    const std::string utf8 = is_control(byte) && !glyph_of_control ? itself : utf8_glyph(byte);
    switch (form) {
      case ListForm::kUtf8:
        spell(byte, utf8);
        break;
      case ListForm::kCp437:
        spell(byte, itself);
        break;
      case ListForm::kOtherSet: {
        const std::string& spelled = in_set->spelled[b];
        if (spelled.empty() || spelled.size() > kLongestSpelling) {
          spell(byte, "?", kLacking);
        } else {
          spell(byte, spelled);
        }
        break;
      }
      case ListForm::kTerminal:
        spell(byte, byte == kTab ? itself : utf8_glyph(byte));
        break;
      case ListForm::kTerminalAscii:
        spell(byte, byte == kTab ? itself : std::string(1, static_cast<char>(cp437_ascii(byte))));
        break;
    }
  }
}

void TagList::spell(unsigned char byte, std::string_view as, Kind kind) {
  Spelling& s = spellings_[byte];
  std::memcpy(s.bytes.data(), as.data(), as.size());
  s.length = static_cast<std::uint8_t>(as.size());
  s.kind = kind;
}

unsigned char* TagList::write_line(std::span<const unsigned char> record, unsigned char* out,
                                   LineFaults& faults) const {
  std::size_t length = record.size();
  while (length > 0 && record[length - 1] == kPadding) --length;
  unsigned kinds = kPlain;
  for (std::size_t i = 0; i < length; ++i) {
    const Spelling& s = spellings_[record[i]];
    // Every spelling is copied whole, its length then taken: one copy of
    // a fixed size, whatever the byte.
    std::memcpy(out, s.bytes.data(), kLongestSpelling);
    out += s.length;
    kinds |= s.kind;
  }
  if ((kinds & kCannotStand) != 0) {
    for (std::size_t i = 0; i < length; ++i) {
      if (spellings_[record[i]].kind == kCannotStand) {
        faults.cannot_stand = record[i];
        break;
      }
    }
  }
  faults.lacking = (kinds & kLacking) != 0;
  std::memcpy(out, line_end_.data(), line_end_.size());
  return out + line_end_.size();
}

}  // namespace dirarad
