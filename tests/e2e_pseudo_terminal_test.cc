// The built program on a pseudo-terminal that the test plays: terminals
// that take text only, and keys typed ahead (a run ended by a signal is in
// e2e_killed_run_test.cc). Every byte the terminal receives is compared,
// or read as cells by the test's terminal model.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

namespace dirarad {
namespace {

using testing::TempDir;
using testing::TerminalRunOptions;
using testing::run_on_terminal;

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

// Text as the stream route writes it, escape bytes of the taglines
// included, and nothing else: no question, no control sequence.
TEST_P(TextOnlyTerminalRunTest, GetsTheTextAsTheStreamRouteWritesIt) {
  const std::string list = std::string("one\r\n\ttab\x1b[2J esc \x82\xff\r\n\x00nul\x07\r\n", 30) +
                           std::string(50, 'w') + "\r\n";
  TempDir dir;
  dir.write("tags.txt", list);
  const auto run = run_on_terminal({"tags.txt"}, options(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.waited_for_a_key);
  EXPECT_TRUE(run.bytes == as_the_driver_sends(stream_output(list, {"tags.txt"})));
  EXPECT_EQ(run.bytes.find(kQuery), std::string::npos);
}

// The report as on the stream route, then the closing prompt and its key
// wait, as at any terminal.
TEST_P(TextOnlyTerminalRunTest, KeepsTheClosingPromptAndItsKeyWait) {
  TempDir dir;
  const auto run = run_on_terminal({"missing.txt"}, options(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.waited_for_a_key);
  EXPECT_EQ(run.bytes, as_the_driver_sends(stream_output("", {"missing.txt"}) + kPrompt));
}

INSTANTIATE_TEST_SUITE_P(Table, TextOnlyTerminalRunTest,
                         ::testing::Values(TextOnlyCase{"dumb", "dumb", 80},
                                           TextOnlyCase{"empty", "", 80},
                                           TextOnlyCase{"unset", std::nullopt, 80},
                                           TextOnlyCase{"narrower_than_40", "xterm", 39}),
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
    ::testing::Values(
        QueryKeysCase{"two_lines", "one\ntwo\n\x04", "one" + std::string(62, ' ') +
                                                           "two" + std::string(62, ' '),
                      {"one", "one", "two", "two", ""}},
        QueryKeysCase{"edited", "onx\x7f" "e\n\x04", "one" + std::string(62, ' '),
                      {"one", "one", ""}},
        // Beyond 127 bytes each key rings: the line keeps 127, too long
        // for a tagline, and no echo comes.
        QueryKeysCase{"the_longest_line", std::string(130, 'a') + "\n\x04", "",
                      {std::string(80, 'a'), std::string(47, 'a'), ""}, 3}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
