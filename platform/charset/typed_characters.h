// Characters typed at a terminal whose locale's character set is UTF-8, as
// a PC keyboard gave them to DOS: one code page 437 byte each. There is no
// transliteration: one key is one byte.
#pragma once

#include <array>
#include <cstddef>

namespace dirarad {

// A byte of what was typed: a key as it came (a byte below 128, which may
// be an editing key), or the code page 437 byte of a character.
struct TypedByte {
  unsigned char byte = 0;
  bool key = false;
};

// What one byte typed gives: nothing while a character is being typed;
// else one byte, or two where the byte ends an ill-formed part and begins
// something of its own.
struct TypedBytes {
  std::array<TypedByte, 2> bytes{};
  std::size_t count = 0;
  const TypedByte* begin() const { return bytes.data(); }
  const TypedByte* end() const { return bytes.data() + count; }
};

// UTF-8 typed a byte at a time, as keys come. Each character becomes its
// byte in code page 437's table (the section and pilcrow signs 21 and 20);
// a character that code page 437 lacks, and each maximal ill-formed part,
// becomes '?'; a byte below 128 outside a character is itself.
class TypedUtf8 {
 public:
  TypedBytes take(unsigned char byte);
  // The end of the typing: a character cut short is '?'. False when none
  // was being typed.
  bool finish(TypedByte& last);

 private:
  std::array<unsigned char, 4> pending_{};
  std::size_t pending_size_ = 0;
};

}  // namespace dirarad
