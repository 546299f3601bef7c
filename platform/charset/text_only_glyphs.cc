/*
 * Rewrites DOS output for a terminal that takes text only, one byte at a time. append does the
 * rewriting; unchanged tells whether it can be skipped for a run of bytes. Both keep
 * after_return_, so calls must follow the order of the stream.
 */
#include "platform/charset/text_only_glyphs.h"

#include "dos/control_bytes.h"
#include "platform/charset/cp437.h"

namespace dirarad {

namespace {}  // namespace

void TextOnlyGlyphs::append(std::string& out, std::span<const unsigned char> bytes) {
  for (const unsigned char byte : bytes) {
    // The mark holds for just the next byte: CR, 0, LF gives two line ends, CR, LF one.
    const bool after_return = after_return_;
    after_return_ = false;
    switch (byte) {
      case 0:
        break;
      case '\r':
        out += "\r\n";
        after_return_ = true;
        break;
      case '\n':
        if (!after_return) out += "\r\n";
        break;
      case kBell:
      case kTab:
      case kFormFeed:
        out += static_cast<char>(byte);
        break;
      default:
        if (utf8_) {
          append_cp437_utf8(out, byte);
        } else {
          out += static_cast<char>(cp437_ascii(byte));
        }
    }
  }
}

bool TextOnlyGlyphs::unchanged(std::span<const unsigned char> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = bytes[i];
    if ((byte >= ' ' && byte < 127) || byte == kBell || byte == kTab || byte == kFormFeed) continue;
    // A CR that ends the bytes fails the test, because append would write an LF with it at once.
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    return false;
  }
  after_return_ = false;
  return true;
}

}  // namespace dirarad
