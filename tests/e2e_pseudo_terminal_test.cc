// The built program on a pseudo-terminal that the test plays: terminals
// that take text only, and keys typed ahead (a run ended by a signal is in
// e2e_killed_run_test.cc). Every byte the terminal receives is compared,
// or read as cells by the test's terminal model.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testing/open_hint.h"
#include "testing/process.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

namespace dirarad {
namespace {

using testing::run_on_terminal;
using testing::TempDir;
using testing::TerminalRunOptions;

constexpr std::string_view kQuery = "\x1b[6n";
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

// What the terminal's driver sends on for bytes written: a CR before each
// LF.
std::string as_the_driver_sends(const std::string& written) {
  std::string sent;
  for (const char c : written) {
    if (c == '\n') sent += '\r';
    sent += c;
  }
  return sent;
}

// What the stream route writes for the same run, standard output a pipe.
std::string stream_output(const std::string& list, const std::vector<std::string>& arguments) {
  TempDir dir;
  if (!list.empty()) dir.write("tags.txt", list);
  return testing::run_dirarad(arguments, testing::run_in(dir)).output;
}

struct TextOnlyCase {
  const char* title;
  std::optional<std::string> term;
  int columns;
};

void PrintTo(const TextOnlyCase& c, std::ostream* os) { *os << c.title; }

class TextOnlyTerminalRunTest : public ::testing::TestWithParam<TextOnlyCase> {
 protected:
  TerminalRunOptions options(const TempDir& dir) const {
    TerminalRunOptions run;
    run.directory = dir.path();
    run.term = GetParam().term;
    run.columns = GetParam().columns;
    return run;
  }
};

// Every ESC and every byte above 127 of a text replaced by its glyph in
// UTF-8.
std::string with_glyphs(std::string text) {
  const std::pair<std::string, std::string> glyphs[] = {
      {"\x1b", "←"}, {"\x82", "é"}, {"\xff", "\u00a0"}};
  for (const auto& [byte, glyph] : glyphs) {
    for (std::size_t at = text.find(byte); at != std::string::npos;
         at = text.find(byte, at + glyph.size())) {
      text.replace(at, 1, glyph);
    }
  }
  return text;
}

// Text as the stream route writes it, but each escape byte and each byte
// above 127 of the taglines as its glyph, and nothing else: no question,
// no control sequence.
TEST_P(TextOnlyTerminalRunTest, GetsTheTextAsTheStreamRouteWritesIt) {
  const std::string list = std::string("one\r\n\ttab\x1b[2J esc \x82\xff\r\n\x00nul\x07\r\n", 30) +
                           std::string(50, 'w') + "\r\n";
  TempDir dir;
  dir.write("tags.txt", list);
  const auto run = run_on_terminal({"tags.txt"}, options(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.waited_for_a_key);
  EXPECT_TRUE(run.bytes == as_the_driver_sends(with_glyphs(stream_output(list, {"tags.txt"}))));
  EXPECT_EQ(run.bytes.find(kQuery), std::string::npos);
}

// The report as on the stream route, then the closing prompt and its key
// wait, as at any terminal; the hint for the missing input last.
TEST_P(TextOnlyTerminalRunTest, KeepsTheClosingPromptAndItsKeyWait) {
  TempDir dir;
  const auto run = run_on_terminal({"missing.txt"}, options(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.waited_for_a_key);
  const std::string hint =
      testing::open_hint(testing::normalised_name_in(dir.path(), "MISSING.TXT"), "not found");
  EXPECT_EQ(run.bytes, as_the_driver_sends(stream_output("", {"missing.txt"}) + kPrompt + hint));
}

INSTANTIATE_TEST_SUITE_P(Table, TextOnlyTerminalRunTest,
                         ::testing::Values(TextOnlyCase{"dumb", "dumb", 80},
                                           TextOnlyCase{"empty", "", 80},
                                           TextOnlyCase{"unset", std::nullopt, 80},
                                           TextOnlyCase{"narrower_than_40", "xterm", 39}),
                         [](const auto& test) { return std::string(test.param.title); });

// Taglines that a terminal would take as controls, and the glyphs that
// show them instead.
struct Hostile {
  std::string tagline;
  std::string utf8;   // as shown where the locale's character set is UTF-8
  std::string ascii;  // as shown in any other locale
};

const std::vector<Hostile>& hostile_taglines() {
  static const std::vector<Hostile> taglines = {
      {"\x1b]2;OWNED\x1b\\", "←]2;OWNED←\\", "?]2;OWNED?\\"},  // sets the title
      {"\x1b[?1049h", "←[?1049h", "?[?1049h"},                 // the alternate screen
      {"\x1b[6n", "←[6n", "?[6n"},  // its answer lands in the shell's input
      {"\x1b"
       "c",
       "←c", "?c"},                                // a full reset
      {"\x1bP1$r\x1b\\", "←P1$r←\\", "?P1$r?\\"},  // a device control string
      {"\x9b?1049h", "¢?1049h", "??1049h"},        // CSI as one byte
      {"\x90q\x9c", "Éq£", "?q?"},                 // DCS and ST as one byte
      {"\x9d"
       "0;x",
       "¥0;x", "?0;x"},  // OSC as one byte
      {"\xc2\x9b"
       "31m",
       "┬¢31m", "??31m"},  // CSI in UTF-8
      {"a\x08\x08"
       "b\x7f",
       "a◘◘b⌂", "a??b?"},              // backspaces and delete
      {"\x05\x0e\x0f", "♣♫☼", "???"},  // the answerback, shift out and in
  };
  return taglines;
}

struct HostileTerminal {
  const char* title;
  std::optional<std::string> term;
  int columns;
  int rows;
  std::string locale;
};

void PrintTo(const HostileTerminal& c, std::ostream* os) { *os << c.title; }

class HostileTaglineTest : public ::testing::TestWithParam<HostileTerminal> {};

// Whether bytes are well-formed UTF-8 holding no control but BEL, CR and
// LF: no ESC, no other C0 control, no DEL and no C1 control (U+0080 to
// U+009F), which a terminal takes in UTF-8 too. Where the locale is not
// UTF-8, no byte above 127 at all.
bool only_text(const std::string& bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\a' && lead != '\r' && lead != '\n') || lead == 0x7f) {
        return false;
      }
      ++i;
      continue;
    }
    if (!utf8) return false;
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    char32_t code = lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3fu);
    }
    if (code < 0xa0) return false;
    i += length;
  }
  return true;
}

// The taglines, a NO87 value and the report reach the terminal as glyphs
// and text: the screen shows them, and no byte of them is a control.
TEST_P(HostileTaglineTest, ReachTheTerminalAsGlyphs) {
  const HostileTerminal& terminal = GetParam();
  const bool utf8 = terminal.locale != "C";
  std::string list;
  for (const Hostile& h : hostile_taglines()) list += h.tagline + "\r\n";
  TempDir dir;
  dir.write("tags.txt", list);
  TerminalRunOptions options;
  options.directory = dir.path();
  options.term = terminal.term;
  options.columns = terminal.columns;
  options.rows = terminal.rows;
  options.locale = terminal.locale;
  options.environment = {"NO87=\x1b]0;NO87\x07"};
  const auto run = run_on_terminal({"tags.txt"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(only_text(run.bytes, utf8));
  // The bytes are the same at any width: read on a screen that folds none.
  testing::TerminalScreen screen(200, 40);
  screen.feed(run.bytes);
  EXPECT_TRUE(screen.unknown().empty());
  std::vector<std::string> expected = {utf8 ? "←]0;NO87" : "?]0;NO87"};
  for (const Hostile& h : hostile_taglines()) expected.push_back(utf8 ? h.utf8 : h.ascii);
  std::vector<std::string> rows = screen.rows();
  rows.resize(expected.size());
  EXPECT_EQ(rows, expected);
  std::string records;
  for (const Hostile& h : hostile_taglines())
    records += h.tagline + std::string(65 - h.tagline.size(), ' ');
  EXPECT_TRUE(dir.read("VARO.TAG") == records);

  TempDir missing;
  options.directory = missing.path();
  const auto report = run_on_terminal({"missing.txt"}, options);
  EXPECT_TRUE(report.waited_for_a_key);
  EXPECT_TRUE(only_text(report.bytes, utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileTaglineTest,
    ::testing::Values(HostileTerminal{"dumb", "dumb", 80, 25, "C.UTF-8"},
                      HostileTerminal{"empty", "", 80, 25, "C.UTF-8"},
                      HostileTerminal{"unset", std::nullopt, 80, 25, "C.UTF-8"},
                      HostileTerminal{"columns_39", "xterm", 39, 25, "C.UTF-8"},
                      HostileTerminal{"columns_20", "xterm", 20, 25, "C.UTF-8"},
                      HostileTerminal{"columns_1", "xterm", 1, 25, "C.UTF-8"},
                      HostileTerminal{"rows_1", "xterm", 80, 1, "C.UTF-8"},
                      HostileTerminal{"dumb_not_utf8", "dumb", 80, 25, "C"},
                      HostileTerminal{"columns_39_not_utf8", "xterm", 39, 25, "C"}),
    [](const auto& test) { return std::string(test.param.title); });

// Keys typed before the run, a whole line or one still being typed, reach
// the shell after it; no question is asked, and the run is drawn as usual.
TEST(TypeAhead, IsLeftForTheShell) {
  for (const std::string typed : {"echo TYPEAHEAD\n", "echo TYPEAH"}) {
    SCOPED_TRACE(typed);
    TempDir dir;
    dir.write("tags.txt", "Hello\r\n");
    TerminalRunOptions options;
    options.directory = dir.path();
    options.typed_ahead = typed;
    const auto run = run_on_terminal({"tags.txt"}, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.bytes.find(kQuery), std::string::npos);
    EXPECT_EQ(run.left_in_input, typed);
    testing::TerminalScreen screen(80, 25);
    screen.feed(run.bytes);
    // Started as if on the last row: the line is shown on row R - 1, and
    // its line end scrolls it up one.
    EXPECT_EQ(screen.rows()[22], "Hello");
    EXPECT_EQ(dir.read("VARO.TAG"), "Hello" + std::string(60, ' '));
  }
}

// The closing prompt still discards them before its key.
TEST(TypeAhead, IsDiscardedByTheClosingPrompt) {
  TempDir dir;
  TerminalRunOptions options;
  options.directory = dir.path();
  options.typed_ahead = "echo TYPEAHEAD\n";
  const auto run = run_on_terminal({"missing.txt"}, options);
  EXPECT_TRUE(run.waited_for_a_key);
  EXPECT_EQ(run.left_in_input.find("TYPEAHEAD"), std::string::npos);
}

// Keys that come while the start-up's cursor query awaits its answer (the
// answer among them) are CON's first keys, drawn and edited as typed, and
// none of them is left for the shell.
struct QueryKeysCase {
  const char* title;
  std::string keys;  // sent with the answer, before it
  std::string tag_file;
  std::vector<std::string> rows;  // the screen's first rows
  std::size_t bells = 0;
};

void PrintTo(const QueryKeysCase& c, std::ostream* os) { *os << c.title; }

class QueryKeysTest : public ::testing::TestWithParam<QueryKeysCase> {};

TEST_P(QueryKeysTest, AreConsFirstKeys) {
  const QueryKeysCase& c = GetParam();
  TempDir dir;
  TerminalRunOptions options;
  options.directory = dir.path();
  options.answer = c.keys + "\x1b[1;1R";
  const auto run = run_on_terminal({"con"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.modes_given_back);
  EXPECT_EQ(run.left_in_input, "");
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag_file);
  testing::TerminalScreen screen(80, 25);
  screen.feed(run.bytes);
  std::vector<std::string> rows = screen.rows();
  rows.resize(c.rows.size());
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(std::count(run.bytes.begin(), run.bytes.end(), '\a'), static_cast<long>(c.bells));
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueryKeysTest,
    ::testing::Values(QueryKeysCase{"two_lines",
                                    "one\ntwo\n\x04",
                                    "one" + std::string(62, ' ') + "two" + std::string(62, ' '),
                                    {"one", "one", "two", "two", ""}},
                      QueryKeysCase{"edited",
                                    "onx\x7f"
                                    "e\n\x04",
                                    "one" + std::string(62, ' '),
                                    {"one", "one", ""}},
                      // Beyond 127 bytes each key rings: the line keeps 127, too long
                      // for a tagline, and no echo comes.
                      QueryKeysCase{"the_longest_line",
                                    std::string(130, 'a') + "\n\x04",
                                    "",
                                    {std::string(80, 'a'), std::string(47, 'a'), ""},
                                    3}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
