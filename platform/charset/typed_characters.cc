/*
 * Gathers typed UTF-8 bytes in pending_ until next_utf8_sequence can judge them, then gives the
 * code page 437 byte or '?'. take is called for each byte in order, and finish once the input
 * ends, to settle what is still pending.
 */
#include "platform/charset/typed_characters.h"

#include <span>

#include "platform/charset/cp437_bytes.h"
#include "platform/charset/utf8_sequence.h"

namespace dirarad {

namespace {

constexpr TypedByte kQuestionMark{'?', false};

}  // namespace

TypedBytes TypedUtf8::take(unsigned char byte) {
  TypedBytes given;
  if (pending_size_ == 0 && byte < 0x80) {
    given.bytes[given.count++] = {byte, true};
    return given;
  }
  pending_[pending_size_++] = byte;
  const Utf8Sequence sequence = next_utf8_sequence(std::span(pending_.data(), pending_size_));
  if (sequence.length == 0) return given;
  // At most 1: the earlier bytes were a good start, so just the newest can be left over. E2 then
  // 'A' gives '?' and then 'A' as a key.
  const std::size_t rest = pending_size_ - sequence.length;
  pending_size_ = 0;
  if (!sequence.ill_formed) {
    const int cp437 = cp437_byte_of(sequence.character);
    given.bytes[given.count++] =
        cp437 < 0 ? kQuestionMark : TypedByte{static_cast<unsigned char>(cp437), false};
    return given;
  }
  given.bytes[given.count++] = kQuestionMark;
  // The byte that no character could take begins anew.
  if (rest > 0) {
    // pending_size_ is 0 by now, so this call gives at most one byte and the two places of
    // TypedBytes suffice.
    for (const TypedByte& next : take(byte)) given.bytes[given.count++] = next;
  }
  return given;
}

bool TypedUtf8::finish(TypedByte& last) {
  if (pending_size_ == 0) return false;
  pending_size_ = 0;
  last = kQuestionMark;
  return true;
}

}  // namespace dirarad
