/*
 * Checks which strings a tagline list yields when it is read to its end, from a file and from CON,
 * and how its bytes are fetched. A table of inputs runs through taglines_of, which opens channel 1
 * on a fake DOS and alternates the end-of-file test with a read until that test is nonzero. The
 * same table, less the inputs that hold a Ctrl-Z, runs again through standard input, so one set of
 * expectations binds both routes. Separate tests pin the longest text, the error past the end, and
 * the DOS reads that the fake records.
 */
#include "convert/tagline_list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/dos_door.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"
#include "testing/fake_run.h"

namespace dirarad {
namespace {

using testing::FakeDos;

// The taglines that the driver's loop takes from a list file, or from CON
// reading the bytes as its standard input.
std::vector<std::string> taglines_of(const std::string& bytes, bool through_con = false) {
  testing::FakeRun fake;
  FakeDos& dos = fake.dos;
  dos.add_file("C:\\LIST.TXT", bytes);
  // Both sources get the same bytes, so the name opened below decides alone which route delivers
  // them.
  dos.standard_input = bytes;
  dirarad::Run& run = fake.run;
  open_channel(run, through_con ? "CON" : "C:\\LIST.TXT", 1, kDefaultRecordLength,
               channel_mode::kSequentialInput);
  DosDoor door(run);
  std::vector<std::string> taglines;
  // The test has to come before the read, because a read with nothing left is an error. For an
  // empty input the body is not entered, and the result is an empty vector, not one empty tagline.
  while (end_of_file_test(run, 1) == 0) {
    taglines.push_back({});
    read_next_tagline(door, taglines.back());
  }
  return taglines;
}

struct ReaderCase {
  const char* title;
  std::string input;
  std::vector<std::string> taglines;
};

std::ostream& operator<<(std::ostream& out, const ReaderCase& c) { return out << c.title; }

class TaglineListReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(TaglineListReaderTest, DeliversTheLines) {
  EXPECT_EQ(taglines_of(GetParam().input), GetParam().taglines);
}

// CON is read a byte at a time and a Ctrl-Z is text there; every other
// rule is the file's.
class TaglineListReaderThroughConTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(TaglineListReaderThroughConTest, DeliversTheSameLines) {
  EXPECT_EQ(taglines_of(GetParam().input, true), GetParam().taglines);
}

// A string made from a plain literal stops at its first byte 0, so inputs that hold one are given
// as numbers and appended one by one.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s += static_cast<char>(v);
  return s;
}

// A CR as byte 512 and its LF as byte 513: the line end spans two blocks.
std::string cr_lf_across_blocks() { return std::string(511, 'x') + "\r\nnext"; }

// A CR ends a line and takes an LF directly after it along. An LF elsewhere is text, and so is a
// CR right after such an LF: "a\n\rb\n\r" stays one tagline. A byte 0 is dropped but breaks that
// pairing, so a, LF, 0, CR, b gives "a\n" and "b". Bytes 0 after the last line end still count as
// data for the end-of-file test, hence the extra empty tagline there.
std::vector<ReaderCase> reader_cases() {
  return {
      ReaderCase{"empty file", "", {}},
      ReaderCase{"lone ctrl z", "\x1a", {}},
      ReaderCase{"cr lf lines", "abc\r\ndef\r\n", {"abc", "def"}},
      ReaderCase{"last line without end", "abc\r\ndef", {"abc", "def"}},
      ReaderCase{"dos ending", "abc\r\n\x1a", {"abc"}},
      ReaderCase{"empty lines", "\r\n\r\n", {"", ""}},
      ReaderCase{"cr alone", "a\rb\r", {"a", "b"}},
      ReaderCase{"cr cr lf", "a\r\r\n", {"a", ""}},
      ReaderCase{"lf alone is text", "a\nb\n", {"a\nb\n"}},
      ReaderCase{"lf cr is text", "a\n\rb\n\r", {"a\n\rb\n\r"}},
      ReaderCase{"lf lf cr stays text", "a\n\n\rb\r", {"a\n\n\rb"}},
      ReaderCase{"ctrl z ends the data",
                 "ab\x1a"
                 "cd\r\n",
                 {"ab"}},
      ReaderCase{"byte 0 dropped", bytes({'a', 0, 'b', 13, 10}), {"ab"}},
      ReaderCase{"byte 0 after lf returns to normal", bytes({'a', 10, 0, 13, 'b'}), {"a\n", "b"}},
      ReaderCase{"bytes 0 after the last line end", bytes({'a', 13, 10, 0, 0}), {"a", ""}},
      ReaderCase{"lf after the last line end", "a\r\n\n", {"a", "\n"}},
      ReaderCase{"cr lf across blocks", cr_lf_across_blocks(), {std::string(511, 'x'), "next"}},
      ReaderCase{"line of 300", std::string(300, 'q') + "\r\n", {std::string(300, 'q')}},
      ReaderCase{"bytes kept", " \t\"a,b\"\x80\xff \r\n", {" \t\"a,b\"\x80\xff "}}};
}

// CON takes a Ctrl-Z as text: the cases without one.
std::vector<ReaderCase> cases_without_ctrl_z() {
  std::vector<ReaderCase> cases;
  for (const ReaderCase& c : reader_cases()) {
    if (c.input.find('\x1a') == std::string::npos) cases.push_back(c);
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<ReaderCase>& test) {
  std::string name = test.param.title;
  // GoogleTest wants letters, digits and underscores in a test name, so "cr lf lines" becomes
  // cr_lf_lines. Titles must stay distinct after this change too.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TaglineListReaderTest, ::testing::ValuesIn(reader_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Table, TaglineListReaderThroughConTest,
                         ::testing::ValuesIn(cases_without_ctrl_z()), case_name);

TEST(TaglineListReader, ALineOfTheLongestTextIsDelivered) {
  const std::string line(32767, 'a');
  for (const bool through_con : {false, true}) {
    EXPECT_EQ(taglines_of(line + "\r\n", through_con), std::vector<std::string>{line});
  }
}

TEST(TaglineListReader, ALineBeyondTheLongestTextRunsOutOfStringSpace) {
  for (const bool through_con : {false, true}) {
    EXPECT_EQ(testing::error_of([&] { taglines_of(std::string(32768, 'a'), through_con); }),
              error_number::kOutOfStringSpace);
  }
}

TEST(TaglineListReader, ReadingPastTheEndIsInputPastEndOfFile) {
  testing::FakeRun fake;
  FakeDos& dos = fake.dos;
  dos.add_file("C:\\LIST.TXT", "a");
  dirarad::Run& run = fake.run;
  open_channel(run, "C:\\LIST.TXT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  DosDoor door(run);
  std::string tagline;
  // The data ends without a CR, and the end itself closes the line; the second read below then has
  // nothing to take.
  read_next_tagline(door, tagline);
  EXPECT_EQ(tagline, "a");
  EXPECT_EQ(testing::error_of([&] { read_next_tagline(door, tagline); }),
            error_number::kInputPastEndOfFile);
}

TEST(TaglineListReader, ReadsTheFileInBlocksOf512) {
  testing::FakeRun fake;
  FakeDos& dos = fake.dos;
  // 1100 bytes fill two blocks and 76 bytes of a third. The recorded count is the size asked for,
  // so the third read also shows 512, and a fourth one finds the end.
  dos.add_file("C:\\LIST.TXT", std::string(1100, 'a'));
  dirarad::Run& run = fake.run;
  open_channel(run, "C:\\LIST.TXT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  DosDoor door(run);
  std::string tagline;
  while (end_of_file_test(run, 1) == 0) read_next_tagline(door, tagline);
  std::vector<std::uint32_t> reads;
  for (const auto& call : dos.calls) {
    if (call.kind == testing::DosCallKind::kRead) reads.push_back(call.count);
  }
  EXPECT_EQ(reads, (std::vector<std::uint32_t>{512, 512, 512, 512}));
}

// Each read of CON takes one byte, and the run stops where reading byte by
// byte stops: at the join that passes the longest text, the bytes after it
// are still there for whoever reads on.
TEST(TaglineListReader, ConIsReadOneByteAtATimeAndNoFurther) {
  testing::FakeRun fake;
  FakeDos& dos = fake.dos;
  const std::string rest(40000 - 32895, 'r');
  // 32895 is 32767 + 128: the error comes 128 bytes beyond the longest text, not at the first byte
  // too many. The 7105 bytes of rest must survive it.
  dos.standard_input = "ok\r\n" + std::string(32895, 'a') + rest;
  dirarad::Run& run = fake.run;
  open_channel(run, "CON", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  DosDoor door(run);
  std::string tagline;
  ASSERT_EQ(end_of_file_test(run, 1), 0);
  read_next_tagline(door, tagline);
  EXPECT_EQ(tagline, "ok");
  ASSERT_EQ(end_of_file_test(run, 1), 0);
  EXPECT_EQ(testing::error_of([&] { read_next_tagline(door, tagline); }),
            error_number::kOutOfStringSpace);
  EXPECT_EQ(dos.standard_input, rest);
  std::size_t reads = 0;
  for (const auto& call : dos.calls) {
    if (call.kind != testing::DosCallKind::kRead) continue;
    EXPECT_EQ(call.count, 1u);
    ++reads;
  }
  // Four reads for "ok" and its line end, then one for each 'a'. The end-of-file tests add none to
  // the sum, so a byte they look at is kept for the reader.
  EXPECT_EQ(reads, 4u + 32895u);
}

TEST(TaglineListReader, CtrlZIsTextOnACharacterDevice) {
  testing::FakeRun fake;
  FakeDos& dos = fake.dos;
  // The literal is in two parts because a hex escape takes as many hex digits as follow, and 'b'
  // is one.
  dos.standard_input =
      "a\x1a"
      "b\r\n";
  dirarad::Run& run = fake.run;
  open_channel(run, "CON", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  DosDoor door(run);
  std::vector<std::string> taglines;
  while (end_of_file_test(run, 1) == 0) {
    taglines.push_back({});
    read_next_tagline(door, taglines.back());
  }
  EXPECT_EQ(taglines, std::vector<std::string>{"a\x1a"
                                               "b"});
}

}  // namespace
}  // namespace dirarad
