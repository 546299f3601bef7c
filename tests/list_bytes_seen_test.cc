#include "services/list_bytes_seen.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "convert/driver.h"
#include "dos/bytes_of.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::FakeDisplay;
using testing::FakeDos;
using testing::Fault;

// The bytes handed over as these pieces, one after another.
ListBytesSeen seen_in_pieces(std::string_view text, std::initializer_list<std::size_t> cuts) {
  ListBytesSeen seen;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    see_bytes(seen, bytes_of(text.substr(from, cut - from)));
    from = cut;
  }
  see_bytes(seen, bytes_of(text.substr(from)));
  return seen;
}

struct SeenCase {
  const char* title;
  std::string bytes;
  bool utf8;
  bool bare_line_feeds = false;
};

std::ostream& operator<<(std::ostream& out, const SeenCase& c) { return out << c.title; }

class ListBytesSeenTest : public ::testing::TestWithParam<SeenCase> {};

// The same answer whether the bytes come at once, in two pieces cut at any
// place, or one at a time: the state runs on from piece to piece.
TEST_P(ListBytesSeenTest, TellsTheSameHoweverTheBytesCome) {
  const SeenCase& c = GetParam();
  const ListBytesSeen whole = seen_in_pieces(c.bytes, {});
  EXPECT_EQ(looks_like_utf8(whole), c.utf8);
  EXPECT_EQ(bare_line_feeds(whole), c.bare_line_feeds);
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    const ListBytesSeen two = seen_in_pieces(c.bytes, {cut});
    EXPECT_EQ(looks_like_utf8(two), c.utf8) << "cut at " << cut;
    EXPECT_EQ(bare_line_feeds(two), c.bare_line_feeds) << "cut at " << cut;
  }
  ListBytesSeen one_at_a_time;
  for (const char byte : c.bytes) see_bytes(one_at_a_time, bytes_of(std::string_view(&byte, 1)));
  EXPECT_EQ(looks_like_utf8(one_at_a_time), c.utf8);
  EXPECT_EQ(bare_line_feeds(one_at_a_time), c.bare_line_feeds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListBytesSeenTest,
    ::testing::Values(
        SeenCase{"nothing", "", false}, SeenCase{"plain_ascii", "Hello\r\nWorld\r\n", false},
        SeenCase{"two_bytes", "Caf\xC3\xA9", true},
        SeenCase{"three_bytes", "\xE2\x94\x80 box", true},
        SeenCase{"four_bytes", "\xF0\x9F\x98\x80", true},
        SeenCase{"byte_order_mark", "\xEF\xBB\xBFtags", true},
        SeenCase{"highest_of_each_length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},
        SeenCase{"just_below_the_surrogates", "\xED\x9F\xBF", true},
        SeenCase{"cut_at_the_end", "Caf\xC3", false},
        SeenCase{"four_bytes_cut_at_the_end", "\xF0\x9F\x98", false},
        SeenCase{"cut_by_a_cr", "\xC3\r\xA9", false},
        SeenCase{"cut_by_an_lf", "\xC3\n\xA9", false, true},
        SeenCase{"cut_by_byte_0", std::string("\xC3\0\xA9", 3), false},
        SeenCase{"byte_0_between_sequences", std::string("\xC3\xA9\0\xC3\xA9", 5), true},
        SeenCase{"lone_continuation", "abc\xA9", false},
        SeenCase{"overlong_two_bytes", "\xC0\x80", false},
        SeenCase{"overlong_two_bytes_c1", "\xC1\xBF", false},
        SeenCase{"overlong_three_bytes", "\xE0\x80\x80", false},
        SeenCase{"overlong_four_bytes", "\xF0\x80\x80\x80", false},
        SeenCase{"surrogate", "\xED\xA0\x80", false},
        SeenCase{"above_u10ffff", "\xF4\x90\x80\x80", false},
        SeenCase{"lead_f5", "\xF5\x80\x80\x80", false}, SeenCase{"byte_ff", "\xFF", false},
        SeenCase{"code_page_437", "Caf\x82 \xC9\xCD\xBB", false},
        SeenCase{"code_page_437_after_utf8", "Caf\xC3\xA9 Caf\x82", false},
        SeenCase{"utf8_after_code_page_437", "Caf\x82 Caf\xC3\xA9", false},
        SeenCase{"lf_only", "a\nb\n", false, true},
        SeenCase{"lf_and_one_cr", "a\nb\rc\n", false, true}, SeenCase{"cr_lf", "a\r\n", false},
        SeenCase{"cr_lf_then_a_line_added", "a\r\nb\r\nc\n", false, true},
        SeenCase{"lf_first", "\nab\r\n", false, true}, SeenCase{"lf_cr", "a\n\rb\n\r", false, true},
        SeenCase{"cr_cr_lf", "a\r\r\n\r\n", false},
        SeenCase{"byte_0_between_cr_and_lf", std::string("a\r\0\n", 4), false, true},
        SeenCase{"cr_lf_across_a_long_run",
                 std::string(300, 'a') + "\r\n" + std::string(300, 'b') + "\r\n", false},
        SeenCase{"utf8_with_lf", "Caf\xC3\xA9\n", true, true}),
    [](const auto& test) { return std::string(test.param.title); });

// A long run of ASCII with one byte above 127 at each place in turn: the
// wide look finds it wherever it stands.
TEST(ListBytesSeenTest, FindsAByteAbove127AtEveryPlace) {
  for (std::size_t length = 1; length <= 200; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\x82';
      EXPECT_FALSE(looks_like_utf8(seen_in_pieces(text, {}))) << length << " " << at;
      if (at + 1 < length) {
        text[at + 1] = '\xA9';
        text[at] = '\xC3';
        EXPECT_TRUE(looks_like_utf8(seen_in_pieces(text, {}))) << length << " " << at;
      }
    }
  }
}

// What a whole run hands back: the report's error, and what the list
// reader took from the file.
class RunOutcomeTest : public ::testing::Test {
 protected:
  RunOutcome run(const std::string& tail) {
    dos.tail = tail;
    return run_program(dos, display, run_driver);
  }

  FakeDos dos;
  FakeDisplay display;
};

TEST_F(RunOutcomeTest, ANormalEndWithWhatTheReaderTook) {
  // Three blocks; the last one only in part.
  dos.add_file("C:\\LIST.TXT", std::string(1100, 'a') + "\nCaf\xC3\xA9\n");
  const RunOutcome outcome = run("list.txt");
  EXPECT_EQ(outcome.reported_error, std::nullopt);
  EXPECT_TRUE(bare_line_feeds(outcome.list_bytes_seen));
  EXPECT_TRUE(looks_like_utf8(outcome.list_bytes_seen));
}

TEST_F(RunOutcomeTest, AReportWithItsErrorNumber) {
  const RunOutcome outcome = run("missing.txt");
  EXPECT_EQ(outcome.reported_error, std::optional<std::uint8_t>(53));
  EXPECT_FALSE(bare_line_feeds(outcome.list_bytes_seen));
}

// The line that ends the run is taken all the same: its LF is seen.
TEST_F(RunOutcomeTest, AReportAfterTheBytesItTook) {
  dos.add_file("C:\\LIST.TXT", "Hello\n" + std::string(40000, 'x'));
  const RunOutcome outcome = run("list.txt");
  EXPECT_EQ(outcome.reported_error, std::optional<std::uint8_t>(14));
  EXPECT_TRUE(bare_line_feeds(outcome.list_bytes_seen));
}

// A read that fails ends the run; the blocks read before it were taken.
TEST_F(RunOutcomeTest, AFailedReadAfterABlock) {
  dos.add_file("C:\\LIST.TXT", "Caf\xC3\xA9\n" + std::string(1000, 'x'));
  int reads = 0;
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kRead && ++reads == 2) return Fault::dos_error(5);
    return std::nullopt;
  };
  const RunOutcome outcome = run("list.txt");
  EXPECT_EQ(outcome.reported_error, std::optional<std::uint8_t>(75));
  EXPECT_TRUE(bare_line_feeds(outcome.list_bytes_seen));
  EXPECT_TRUE(looks_like_utf8(outcome.list_bytes_seen));
}

// CON is read a byte at a time, in runs as far as a piece goes: an "é" at
// every place around the end of the first piece is seen whole.
TEST_F(RunOutcomeTest, ConsoleInputAcrossAPiece) {
  for (std::size_t at = 250; at <= 260; ++at) {
    FakeDos console;
    console.tail = "con";
    console.standard_input = std::string(at, 'a') + "\xC3\xA9" + std::string(10, 'b') + "\r\n";
    const RunOutcome whole = run_program(console, display, run_driver);
    EXPECT_TRUE(looks_like_utf8(whole.list_bytes_seen)) << at;
    FakeDos cut;
    cut.tail = "con";
    cut.standard_input = std::string(at, 'a') + "\xC3";
    EXPECT_FALSE(looks_like_utf8(run_program(cut, display, run_driver).list_bytes_seen)) << at;
  }
}

// Rumours mode reads records, never the list: nothing is seen.
TEST_F(RunOutcomeTest, RumoursModeSeesNothing) {
  std::string record(256, '\0');
  record[0] = 4;
  record.replace(1, 4, "a\nb\xC3");
  dos.add_file("C:\\R.BBS", record);
  const RunOutcome outcome = run("r.bbs /e");
  EXPECT_FALSE(bare_line_feeds(outcome.list_bytes_seen));
  EXPECT_FALSE(outcome.list_bytes_seen.after_carriage_return);
}

}  // namespace
}  // namespace dirarad
