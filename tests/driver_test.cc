/*
 * Runs the whole conversion driver against a fake DOS host and checks what it leaves behind: the
 * text written, the tag file, the order of opens and the exit code. Each test puts its input files
 * into the fake host first, then starts the program with a command tail and inspects the same host
 * afterwards. Runs that fail are held to the same standard, with the error report matched by
 * pattern and the surviving file contents compared byte for byte.
 */
#include "convert/driver.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::DosCallKind;
using testing::FakeDisplay;
using testing::FakeDos;
using testing::report_pattern;
using testing::rumours_record;
using testing::tag_record;

// The report's address.
std::string address_of(const std::string& report) {
  // The 20 characters are the 11 of the search text and the nine after it. A report without an
  // address gives an empty string.
  const std::size_t at = report.find("at address ");
  return at == std::string::npos ? std::string() : report.substr(at, 20);
}

// GoogleTest builds a new fixture for each test, so files, calls and output never carry over from
// one to the next.
class DriverTest : public ::testing::Test {
 protected:
  void run(const std::string& tail) {
    dos.tail = tail;
    run_program(dos, display, run_driver);
  }
  // Dereferences the lookup, so the tag file must exist; tests that expect none ask the host with
  // exists instead.
  std::string tag_file() const { return dos.file("C:\\VARO.TAG")->data; }

  FakeDos dos;
  FakeDisplay display;
};

TEST_F(DriverTest, NoArgumentsShowTheUsageScreenAndTouchNothing) {
  run("   ");
  EXPECT_EQ(dos.output, testing::usage_screen_text());
  EXPECT_EQ(dos.count(DosCallKind::kOpen) + dos.count(DosCallKind::kCreate), 0u);
  EXPECT_EQ(dos.exit_code, 0);
}

TEST_F(DriverTest, TheTypicalRun) {
  dos.add_file("C:\\TAGS.TXT", "Hello\r\n   World  \r\n");
  run("tags.txt");
  EXPECT_EQ(dos.output, "Hello\r\nWorld\r\n");
  EXPECT_EQ(tag_file(), tag_record("Hello") + tag_record("World"));
  EXPECT_EQ(dos.open_file_handles(), 0u);
  EXPECT_EQ(dos.exit_code, 0);
}

TEST_F(DriverTest, TheInputOpensBeforeTheTagFile) {
  dos.add_file("C:\\TAGS.TXT", "x");
  run("tags.txt");
  std::vector<std::string> opened;
  for (const auto& call : dos.calls) {
    if (call.kind == DosCallKind::kOpen || call.kind == DosCallKind::kCreate) {
      opened.push_back(call.name);
    }
  }
  // The tag file: the output open creates it, and it is opened again in
  // record mode.
  EXPECT_EQ(opened, (std::vector<std::string>{"C:\\TAGS.TXT", "C:\\VARO.TAG", "C:\\VARO.TAG",
                                              "C:\\VARO.TAG", "C:\\VARO.TAG"}));
}

// The input is opened first, so its failure comes before the open that would empty the tag file.
// The exit code stays 0 even though an error is reported.
TEST_F(DriverTest, AMissingListLeavesTheTagFileAlone) {
  dos.add_file("C:\\VARO.TAG", "old content");
  run("missing.txt");
  EXPECT_TRUE(std::regex_match(dos.output, report_pattern("File not found"))) << dos.output;
  EXPECT_EQ(tag_file(), "old content");
  EXPECT_EQ(dos.exit_code, 0);
}

TEST_F(DriverTest, AHostThatRefusesTheBuffersEndsTheRunAtTheInputsOpenTouchingNothing) {
  // The two tails cover a plain list and a rumours file.
  for (const char* tail : {"tags.txt", "r.bbs /e"}) {
    FakeDos refusing;
    refusing.buffers_refused = true;
    refusing.add_file("C:\\TAGS.TXT", "Hello\r\n");
    refusing.add_file("C:\\VARO.TAG", "old content");
    refusing.tail = tail;
    run_program(refusing, display, run_driver);
    EXPECT_TRUE(std::regex_match(refusing.output, report_pattern("Out of memory")))
        << refusing.output;
    EXPECT_EQ(refusing.count(DosCallKind::kOpen) + refusing.count(DosCallKind::kCreate), 0u);
    EXPECT_EQ(refusing.file("C:\\VARO.TAG")->data, "old content");
    EXPECT_FALSE(refusing.exists("C:\\R.BBS"));
    // At the call site of the open of the input, as a missing input is.
    FakeDos missing;
    // A missing directory is needed here because a missing rumours file alone would be created and
    // give no error to compare with.
    missing.tail = std::string("nodir\\") + tail;
    run_program(missing, display, run_driver);
    ASSERT_TRUE(std::regex_match(missing.output, report_pattern("Path not found")));
    EXPECT_EQ(address_of(refusing.output), address_of(missing.output));
  }
}

// The differently written name still counts as the same file, and the refusal comes before the old
// content is lost.
TEST_F(DriverTest, TheTagFileAsInputIsAlreadyOpen) {
  dos.add_file("C:\\VARO.TAG", "keep me\r\n");
  run("varo.tag");
  EXPECT_TRUE(std::regex_match(dos.output, report_pattern("File already open"))) << dos.output;
  EXPECT_EQ(tag_file(), "keep me\r\n");
}

TEST_F(DriverTest, AMissingRumoursFileIsCreatedAndGivesOneEmptyRecord) {
  run("rumours.bbs /e");
  EXPECT_TRUE(dos.exists("C:\\RUMOURS.BBS"));
  EXPECT_EQ(dos.output, "\r\n");
  EXPECT_EQ(tag_file(), tag_record(""));
}

// The codes go and the text stays: "|04Red" loses three characters and "|Bblue" two. Two records
// in the file thus give three tag records.
TEST_F(DriverTest, RumoursRecordsAreStrippedAndFollowedByAnEmptyOne) {
  dos.add_file("C:\\RUMOURS.BBS", rumours_record("|04Red") + rumours_record("|Bblue and more"));
  run("RUMOURS.BBS /E");
  EXPECT_EQ(dos.output, "Red\r\nblue and more\r\n\r\n");
  EXPECT_EQ(tag_file(), tag_record("Red") + tag_record("blue and more") + tag_record(""));
}

TEST_F(DriverTest, AnEmptyListEmptiesTheTagFile) {
  dos.add_file("C:\\VARO.TAG", std::string(1000, 'x'));
  dos.add_file("C:\\EMPTY.TXT", "");
  run("empty.txt");
  EXPECT_EQ(dos.output, "");
  EXPECT_EQ(tag_file(), "");
}

// Unlike spaces, a tab does not count as an empty tail. It is taken as a file name and refused
// there, before any tag file is created.
TEST_F(DriverTest, ALoneTabIsABadFileName) {
  run("\t");
  EXPECT_TRUE(std::regex_match(dos.output, report_pattern("Bad file name"))) << dos.output;
  EXPECT_FALSE(dos.exists("C:\\VARO.TAG"));
}

TEST_F(DriverTest, AFailedRecordWriteKeepsTheRecordsBefore) {
  dos.add_file("C:\\TAGS.TXT", "one\r\ntwo\r\nthree\r\n");
  int record_writes = 0;
  dos.fault_hook = [&](const testing::DosCall& call) -> std::optional<testing::Fault> {
    // Only writes of 65 bytes, the size of a tag record, advance the counter, so the echoed lines
    // do not disturb it. The second record is cut to 10 bytes.
    if (call.kind == DosCallKind::kWrite && call.count == 65 && ++record_writes == 2) {
      return testing::Fault::short_write(10);
    }
    return std::nullopt;
  };
  run("tags.txt");
  // One whole record and the 10 bytes that got through remain, 75 bytes in all.
  EXPECT_EQ(tag_file(), tag_record("one") + tag_record("two").substr(0, 10));
  // Both lines take five characters with their line ends. The second is echoed although its record
  // fails, and "three" is not reached.
  EXPECT_EQ(dos.output.substr(0, 10), "one\r\ntwo\r\n");
  EXPECT_TRUE(std::regex_match(dos.output.substr(10), report_pattern("Disk full"))) << dos.output;
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

}  // namespace
}  // namespace dirarad
