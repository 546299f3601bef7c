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
  EXPECT_EQ(find_first_of(bytes.data(), bytes.data() + bytes.size(), 0, 10, 13, 26) - bytes.data(),
            37);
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
      EXPECT_EQ(look_for_lone(begin, end, 10, 13).ascii, at == length)
          << "length " << length << " at " << at;
    }
  }
}

// Every length up to past a window, with one byte below 32 at every place
// (or none) and an LF after it, against a plain look.
TEST(ControlByteScan, MarksEveryByteBelow32OfTheWindow) {
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const int value : {0, 13, 31, 32, 200}) {
        std::vector<unsigned char> bytes(length, 'x');
        if (at < length) bytes[at] = static_cast<unsigned char>(value);
        if (at + 1 < length) bytes[at + 1] = 10;
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < length && i < 64; ++i) {
          if (bytes[i] < 32) expected |= std::uint64_t{1} << i;
        }
        const unsigned char* begin = bytes.data();
        EXPECT_EQ(bytes_below_32(begin, begin + length), expected)
            << "length " << length << " at " << at << " byte " << value;
      }
    }
  }
}

// Every length up to a few chunks, CR LF pairs throughout, with an LF put
// at every place and the CR ahead of it taken away (or none), against a
// plain search; the first byte has none ahead of it and never counts.
TEST(LoneByteScan, FindsAnLfWithoutItsCrWhereverItStands) {
  for (std::size_t length = 0; length <= 50; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::vector<unsigned char> bytes(length, 'x');
      for (std::size_t i = 0; i + 1 < length; i += 5) {
        bytes[i] = 13;
        bytes[i + 1] = 10;
      }
      if (at < length) {
        bytes[at] = 10;
        if (at > 0 && bytes[at - 1] == 13) bytes[at - 1] = 'y';
      }
      bool lone = false;
      for (std::size_t i = 1; i < length; ++i) lone |= bytes[i] == 10 && bytes[i - 1] != 13;
      const unsigned char* begin = bytes.data();
      const LoneLook look = look_for_lone(begin, begin + length, 10, 13);
      EXPECT_EQ(look.lone, lone) << "length " << length << " at " << at;
      EXPECT_TRUE(look.ascii) << "length " << length << " at " << at;
    }
  }
}

}  // namespace
}  // namespace dirarad
