#include "dos/byte_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace dirarad {
namespace {

// Every length up to a few chunks, with one byte sought at every place (or
// none), against a plain search.
TEST(FindFirstOf, FindsTheFirstOfTheBytesWhereverItStands) {
  for (std::size_t length = 0; length <= 48; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const int value : {0, 10, 13, 26}) {
        const auto sought = static_cast<unsigned char>(value);
        std::vector<unsigned char> bytes(length, 'x');
        if (at < length) bytes[at] = sought;
        if (at + 3 < length) bytes[at + 3] = 13;  // a later one does not count
        const unsigned char* begin = bytes.data();
        const unsigned char* found = find_first_of(begin, begin + length, 0, 10, 13, 26);
        EXPECT_EQ(found - begin, static_cast<std::ptrdiff_t>(at))
            << "length " << length << " at " << at << " byte " << int{sought};
      }
    }
  }
}

TEST(FindFirstOf, HighBytesAreNoMatch) {
  std::vector<unsigned char> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x80 + i);
  bytes[37] = 26;
  EXPECT_EQ(find_first_of(bytes.data(), bytes.data() + bytes.size(), 0, 10, 13, 26) - bytes.data(), 37);
}

// Every length up to a few wide steps, with one byte of 128 or more at
// every place (or none), and a second one after it that does not count.
TEST(AsciiScan, FindsTheFirstByteAbove127WhereverItStands) {
  for (std::size_t length = 0; length <= 150; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::vector<unsigned char> bytes(length, 0x7F);
      if (at < length) bytes[at] = 0x80;
      if (at + 5 < length) bytes[at + 5] = 0xFF;
      const unsigned char* begin = bytes.data();
      const unsigned char* end = begin + length;
      EXPECT_EQ(find_first_non_ascii(begin, end) - begin, static_cast<std::ptrdiff_t>(at))
          << "length " << length << " at " << at;
      EXPECT_EQ(all_ascii(begin, end), at == length) << "length " << length << " at " << at;
    }
  }
}

}  // namespace
}  // namespace dirarad
