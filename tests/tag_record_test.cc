/*
 * Runs write_tagline() through a DosDoor on a fake DOS and compares what reaches the screen with
 * what reaches VARO.TAG. A tagline is trimmed of spaces and then accepted up to 65 bytes; an
 * accepted one is echoed with a line end and then written as one record, a longer one leaves no
 * trace in either place. The tag channel must be opened before the write.
 */
#include "convert/tag_record.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/dos_door.h"
#include "convert/driver.h"
#include "services/channels.h"
#include "testing/fake_run.h"
#include "testing/records.h"

namespace dirarad {
namespace {

using testing::FakeRun;
using testing::tag_record;

struct WriteCase {
  const char* title;
  std::string tagline;
  bool accepted;
  std::string text;  // the trimmed text: echoed, and the record's start
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.title; }

class WriteTaglineTest : public FakeRun, public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTaglineTest, EchoesAndWritesAnAcceptedTagline) {
  const WriteCase& c = GetParam();
  open_channel(run, "VARO.TAG", kTagChannel, 65, channel_mode::kRecord);
  DosDoor door(run);
  // Counted after the channel and the door are set up, so that a rejected tagline is judged by its
  // own writes alone.
  const std::size_t writes_before = dos.count(testing::DosCallKind::kWrite);
  write_tagline(door, c.tagline);
  const std::string record = dos.file("C:\\VARO.TAG")->data;
  if (c.accepted) {
    // The stream route writes byte 0 as nothing.
    std::string echo = c.text;
    // For "a\0b\xff" the echo has three bytes, while the record keeps all four.
    std::erase(echo, '\0');
    EXPECT_EQ(record, tag_record(c.text));
    EXPECT_EQ(dos.output, echo + "\r\n");
  } else {
    EXPECT_EQ(record, "");
    EXPECT_EQ(dos.output, "");
    EXPECT_EQ(dos.count(testing::DosCallKind::kWrite), writes_before);
  }
}

// The length counts after trimming: 2 spaces, 65 letters and 3 spaces make 70 bytes and pass. Tabs
// are not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteTaglineTest,
    ::testing::Values(WriteCase{"empty", "", true, ""}, WriteCase{"spaces only", "     ", true, ""},
                      WriteCase{"trimmed both ends", "  abc  ", true, "abc"},
                      WriteCase{"exactly 65", std::string(65, 'x'), true, std::string(65, 'x')},
                      WriteCase{"66 rejected", std::string(66, 'x'), false, ""},
                      WriteCase{"70 with 5 spaces", "  " + std::string(65, 'y') + "   ", true,
                                std::string(65, 'y')},
                      WriteCase{"tab kept at both ends", "\tab\t", true, "\tab\t"},
                      WriteCase{"inner spaces kept", " a   b ", true, "a   b"},
                      WriteCase{"bytes 0 and 255", std::string("a\0b\xff", 4), true,
                                std::string("a\0b\xff", 4)}),
    [](const auto& test) {
      std::string name = test.param.title;
      // GoogleTest does not accept spaces in a test name.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

class WriteTagline : public FakeRun, public ::testing::Test {};

TEST_F(WriteTagline, TheEchoComesBeforeTheRecordWrite) {
  open_channel(run, "VARO.TAG", kTagChannel, 65, channel_mode::kRecord);
  DosDoor door(run);
  const std::size_t first = dos.calls.size();
  write_tagline(door, "hi");
  std::vector<std::uint16_t> write_handles;
  for (std::size_t i = first; i < dos.calls.size(); ++i) {
    if (dos.calls[i].kind == testing::DosCallKind::kWrite)
      write_handles.push_back(dos.calls[i].handle);
  }
  // The echo makes one write per byte, so "hi" gives four writes on handle 1 before the record's
  // single one.
  ASSERT_EQ(write_handles.size(), 5u);  // h, i, CR, LF, then the record
  EXPECT_EQ(write_handles[3], 1);
  EXPECT_NE(write_handles[4], 1);
}

TEST_F(WriteTagline, RecordsFollowOneAnother) {
  open_channel(run, "VARO.TAG", kTagChannel, 65, channel_mode::kRecord);
  DosDoor door(run);
  write_tagline(door, "one");
  // The rejected tagline between the two must leave no gap: "two" starts right after the record of
  // "one".
  write_tagline(door, std::string(66, 'z'));
  write_tagline(door, "two");
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, tag_record("one") + tag_record("two"));
}

}  // namespace
}  // namespace dirarad
