/*
 * Checks the way from a rumours file to its taglines, first in pieces and then as a whole. The
 * colour code and length byte tests call plain functions on bytes in memory. The later tests put a
 * file on a fake DOS disk, open it in record mode on channel 1 and read taglines until the
 * end-of-file test says stop. Since that test turns true only after a short read, the number of
 * taglines depends on whether the file ends on a record boundary.
 */
#include "convert/rumours_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/dos_door.h"
#include "services/channels.h"
#include "testing/fake_run.h"
#include "testing/records.h"

namespace dirarad {
namespace {

using testing::FakeRun;
using testing::rumours_record;

struct StripCase {
  std::string text;
  std::string stripped;
};

class StripColourCodesTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripColourCodesTest, RemovesTheCodes) {
  EXPECT_EQ(strip_colour_codes(GetParam().text), GetParam().stripped);
}

// A removed byte is not looked at again: in "||x" the second bar goes with the first, and in
// "|1|2x" the bar is the second byte taken, so "2x" stays. "@" is 64 and so still takes two bytes,
// which turns "abc|@AB" into "abcB". A code cut off by the end of the text removes what is there.
INSTANTIATE_TEST_SUITE_P(
    Examples, StripColourCodesTest,
    ::testing::Values(StripCase{"Hi|15there|07!", "Hithere!"}, StripCase{"|Bblue", "blue"},
                      StripCase{"||x", "x"}, StripCase{"|1|2x", "2x"}, StripCase{"x|0|Ay", "xAy"},
                      StripCase{"|A|B", ""}, StripCase{"abc|@AB", "abcB"}, StripCase{"a|?bc", "ac"},
                      StripCase{"a|~bc", "abc"}, StripCase{"a| bc", "ac"},
                      StripCase{"a|\x80"
                                "bc",
                                "abc"},
                      StripCase{"abc|", "abc"}, StripCase{"abc|1", "abc"},
                      StripCase{"abc|A", "abc"}, StripCase{"abc|12", "abc"}, StripCase{"|", ""},
                      StripCase{"|||", ""}, StripCase{"no codes", "no codes"}, StripCase{"", ""}));

// Every value of the byte after a bar, in its class: above 64 removes the
// bar and that byte, else the bar and two bytes.
TEST(StripColourCodes, EveryByteAfterABar) {
  // The counter is an int because a byte could never reach 256 and the loop would not end. Values
  // from 128 up must count as above 64 even where char is signed.
  for (int b = 0; b < 256; ++b) {
    const std::string text = std::string("x|") + static_cast<char>(b) + "yz";
    const std::string expected = b > 64 ? "xyz" : "xz";
    EXPECT_EQ(strip_colour_codes(text), expected) << "byte " << b;
  }
}

struct RecordCase {
  // Given apart from the text, so that a case can claim more or fewer bytes than the text has.
  std::uint8_t length;
  std::string area;
  std::string tagline;
};

class RumoursTextTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RumoursTextTest, TakesTheLengthByte) {
  const std::string r = rumours_record(GetParam().area, GetParam().length);
  const auto* data = reinterpret_cast<const unsigned char*>(r.data());
  EXPECT_EQ(std::string(rumours_text({data, r.size()})), GetParam().tagline);
}

const std::string kArea = std::string("Hello") + '\0' + std::string(64, 'w');  // 70 bytes

// Lengths above 70 are cut to the 70 bytes of the area, so "tail" never shows. A zero byte does
// not end the text: length 6 takes "Hello" and the zero after it.
INSTANTIATE_TEST_SUITE_P(Lengths, RumoursTextTest,
                         ::testing::Values(RecordCase{5, kArea + "tail", "Hello"},
                                           RecordCase{0, kArea, ""},
                                           RecordCase{71, kArea + "tail", kArea},
                                           RecordCase{255, kArea + "tail", kArea},
                                           RecordCase{6, kArea, std::string("Hello") + '\0'}));

// The taglines of a rumours file, through the driver's loop.
std::vector<std::string> taglines_of(const std::string& file) {
  FakeRun fake;
  fake.dos.add_file("C:\\RUMOURS.BBS", file);
  open_channel(fake.run, "C:\\RUMOURS.BBS", 1, kRumoursRecordLength, channel_mode::kRecord);
  DosDoor door(fake.run);
  std::vector<std::string> taglines;
  // The test comes before each read, so even an empty file is read once.
  while (end_of_file_test(fake.run, 1) == 0) {
    taglines.push_back({});
    read_next_rumours_tagline(door, taglines.back());
  }
  return taglines;
}

TEST(RumoursReader, AnEmptyFileGivesOneEmptyTagline) {
  EXPECT_EQ(taglines_of(""), std::vector<std::string>{""});
}

// After the third full read the end is not yet known. A fourth read gets only zeros, whose length
// byte of 0 gives the empty tagline. The length of 5 takes "|Atwo" and leaves out the last bar.
TEST(RumoursReader, WholeRecordsGiveOneMoreEmptyTagline) {
  const std::string file =
      rumours_record("one") + rumours_record("|Atwo|", 5) + rumours_record("three");
  EXPECT_EQ(taglines_of(file), (std::vector<std::string>{"one", "two", "three", ""}));
}

// The short read of 100 bytes sets the end at once, so no empty tagline follows.
TEST(RumoursReader, APartialLastRecordIsTheLastTagline) {
  const std::string file = rumours_record("one") + rumours_record("two") + rumours_record("six") +
                           rumours_record("four").substr(0, 100);
  EXPECT_EQ(taglines_of(file), (std::vector<std::string>{"one", "two", "six", "four"}));
}

TEST(RumoursReader, ThePartOfARecordBeyondTheFileReadsAsZeros) {
  // 266 bytes: record 2 holds a length of 20 and 9 bytes of text.
  const std::string file = rumours_record("ab") + rumours_record("123456789", 20).substr(0, 10);
  // The length byte is still obeyed: 9 bytes from the file and 11 zeros make up the 20.
  EXPECT_EQ(taglines_of(file),
            (std::vector<std::string>{"ab", "123456789" + std::string(11, '\0')}));
}

}  // namespace
}  // namespace dirarad
