// CON's input on the real host, read ahead in large blocks: a file
// redirected into it and a pipe give the tag file and the text that the
// same bytes give named as a file (save a Ctrl-Z, which CON takes as
// text), and a regular file is left where reading it byte by byte would
// have left it, for whoever reads on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/records.h"

namespace dirarad {
namespace {

using testing::run_dirarad;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

// How the list reaches the program.
enum class Road { kNamedFile, kFileIntoCon, kPipeIntoCon };

struct Outcome {
  std::string output;
  std::string tag_file;
  int exit_code = -1;
};

Outcome convert(const std::string& list, Road road, const std::vector<std::string>& switches = {},
                std::optional<long> file_size_limit = std::nullopt, bool write_through = false) {
  TempDir dir;
  dir.write("TAGS.TXT", list);
  RunOptions options = run_in(dir);
  options.file_size_limit = file_size_limit;
  options.write_through = write_through;
  std::vector<std::string> arguments{road == Road::kNamedFile ? "tags.txt" : "con"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  if (road == Road::kFileIntoCon) options.standard_input_file = dir / "TAGS.TXT";
  if (road == Road::kPipeIntoCon) options.standard_input = list;
  const auto result = run_dirarad(arguments, options);
  return {result.output, dir.exists("VARO.TAG") ? dir.read("VARO.TAG") : "<none>",
          result.exit_code};
}

void expect_same(const Outcome& got, const Outcome& expected) {
  EXPECT_EQ(got.exit_code, expected.exit_code);
  EXPECT_EQ(got.tag_file.size(), expected.tag_file.size());
  EXPECT_TRUE(got.tag_file == expected.tag_file);
  EXPECT_EQ(got.output.size(), expected.output.size());
  EXPECT_TRUE(got.output == expected.output);
}

std::string lines(int n, const std::string& line_end) {
  std::string list;
  for (int i = 1; i <= n; ++i) list += "  tagline " + std::to_string(i) + " through CON" + line_end;
  return list;
}

// Every seventh line too long for a record; none begins with a space.
std::string lines_with_long_ones(int n, const std::string& line_end = "\r\n") {
  std::string list;
  for (int i = 1; i <= n; ++i) {
    list += i % 7 == 0 ? std::string(300, 'x') : "tagline " + std::to_string(i);
    list += line_end;
  }
  return list;
}

std::string rumours_file(int n) {
  std::string file;
  for (int i = 1; i <= n; ++i) {
    file += testing::rumours_record("|0" + std::to_string(i % 10) + "rumour " + std::to_string(i));
  }
  return file + "a partial record";
}

// The list is made by the test that takes it: every test process
// registers every case, and lists of thousands of lines made then cost
// each of them more than its own test.
struct ListCase {
  const char* title;
  std::string (*list)();
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.title; }

class ConRoads : public ::testing::TestWithParam<ListCase> {};

TEST_P(ConRoads, GiveWhatTheNamedFileGives) {
  const std::string list = GetParam().list();
  const Outcome named = convert(list, Road::kNamedFile);
  // Each road takes its lines in batches; the build that writes every
  // record through takes them one by one.
  SCOPED_TRACE("the named file, one line at a time");
  expect_same(named, convert(list, Road::kNamedFile, {}, std::nullopt, true));
  SCOPED_TRACE("a file redirected into CON");
  expect_same(convert(list, Road::kFileIntoCon), named);
  SCOPED_TRACE("a pipe into CON");
  expect_same(convert(list, Road::kPipeIntoCon), named);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ConRoads,
    ::testing::Values(
        ListCase{"empty", [] { return std::string(); }},
        ListCase{"cr lf lines", [] { return lines(20, "\r\n"); }},
        ListCase{"lf only makes one tagline", [] { return std::string("Hello\nWorld\n"); }},
        ListCase{"cr alone", [] { return lines(20, "\r"); }},
        ListCase{"bytes 0 and high bytes",
                 [] { return std::string("a\0b\x80\xff\t c\r\n\0\r\n", 14); }},
        ListCase{"long lines dropped",
                 [] {
                   return std::string(300, 'x') + "\r\nkept\r\n" + std::string(32767, 'y') +
                          "\r\nlast";
                 }},
        ListCase{"a line past the longest text",
                 [] { return "first\r\n" + std::string(40000, 'z') + "\r\n"; }},
        // Several of the blocks read ahead, with line ends across them.
        ListCase{"many lines", [] { return lines(30000, "\r\n"); }},
        ListCase{"many lines ended by a cr alone",
                 [] { return lines_with_long_ones(30000, "\r"); }},
        ListCase{"every seventh line dropped", [] { return lines_with_long_ones(30000); }}),
    [](const auto& test) {
      std::string name = test.param.title;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST(ConRoads, ARumoursFileGivesWhatTheNamedFileGives) {
  const std::string file = rumours_file(3000);
  const Outcome named = convert(file, Road::kNamedFile, {"/e"});
  expect_same(named, convert(file, Road::kNamedFile, {"/e"}, std::nullopt, true));
  expect_same(convert(file, Road::kFileIntoCon, {"/e"}), named);
  expect_same(convert(file, Road::kPipeIntoCon, {"/e"}), named);
}

// A Ctrl-Z ends a list file's data; CON takes it as text.
TEST(ConRoads, ACtrlZIsTextOnlyThroughCon) {
  const std::string list =
      "one\r\n\x1a"
      "two\r\n";
  EXPECT_EQ(convert(list, Road::kNamedFile).output, "one\r\n");
  EXPECT_EQ(convert(list, Road::kFileIntoCon).output, "one\r\n\x1atwo\r\n");
  EXPECT_EQ(convert(list, Road::kPipeIntoCon).output, "one\r\n\x1atwo\r\n");
}

// Inputs whose records fail late under a file-size limit: plain lines,
// lines dropped among them (reads with no record of their own), and a
// rumours file's records.
struct FailingInput {
  const char* title;
  std::string input;
  std::vector<std::string> switches;
  std::vector<long> limits;
};

std::vector<FailingInput> failing_inputs() {
  return {{"plain lines", lines(9000, "\r\n"), {}, {65L * 3 + 20, 65L * 5000, 65L * 8999 + 64}},
          {"long lines among them",
           lines_with_long_ones(9000),
           {},
           {65L * 3 + 20, 65L * 5000, 65L * 7713 + 64}},
          {"rumours", rumours_file(3000), {"/e"}, {65L * 3 + 20, 65L * 2000, 65L * 3000 - 1}}};
}

// Under a file-size limit the gathered tag file fails where the build that
// writes every record through fails: the same files and text on CON's
// roads too.
TEST(ConRoads, AFailedRecordWriteEndsTheRunAsWritingThroughWould) {
  for (const FailingInput& in : failing_inputs()) {
    for (const Road road : {Road::kNamedFile, Road::kFileIntoCon, Road::kPipeIntoCon}) {
      std::vector<long> limits = in.limits;
      limits.push_back(0);
      for (const long limit : limits) {
        SCOPED_TRACE(std::string(in.title) + ", road " + std::to_string(static_cast<int>(road)) +
                     ", limit " + std::to_string(limit));
        expect_same(convert(in.input, road, in.switches, limit),
                    convert(in.input, road, in.switches, limit, true));
      }
    }
  }
}

// The bytes of standard input after the program: `{ dirarad ...; cat; }`.
struct Rest {
  Outcome outcome;
  std::string rest;
};

Rest convert_and_read_on(const std::string& list, const std::vector<std::string>& arguments,
                         std::optional<long> file_size_limit = std::nullopt,
                         bool write_through = false, const std::string& read_first = "") {
  TempDir dir;
  dir.write("TAGS.TXT", list);
  RunOptions options = run_in(dir);
  options.standard_input_file = dir / "TAGS.TXT";
  options.file_size_limit = file_size_limit;
  options.write_through = write_through;
  // The shell reads its own line first when asked, so that the program
  // finds the offset away from the start. The rest comes on standard
  // error, which no file-size limit cuts.
  options.wrapper = {"/bin/sh", "-c", read_first + "\"$@\" 2>/dev/null; exec cat >&2", "sh"};
  const auto result = run_dirarad(arguments, options);
  return {
      {result.output, dir.exists("VARO.TAG") ? dir.read("VARO.TAG") : "<none>", result.exit_code},
      result.errors};
}

TEST(ConRoads, WhatTheRunDidNotReadIsLeftForTheNextReader) {
  const std::string list = "ok\r\n" + std::string(40000, 'a');
  // The 129th piece of 255 bytes passes the longest text: 32,895 bytes of
  // the line are read, and the rest follows from byte 32,900 of the file.
  const Rest rest = convert_and_read_on(list, {"con"});
  EXPECT_NE(rest.outcome.output.find("Out of string space"), std::string::npos);
  EXPECT_EQ(rest.rest, list.substr(32899));

  EXPECT_EQ(convert_and_read_on(list, {}).rest, list) << "the usage screen reads nothing";
  EXPECT_EQ(convert_and_read_on(lines(5000, "\r\n"), {"con"}).rest, "") << "a whole list is read";
  EXPECT_EQ(convert_and_read_on(lines(10, "\r\n"), {"con", "/e"}).rest, "")
      << "a rumours file is read to its end";
}

TEST(ConRoads, TheOffsetFoundIsWhereReadingStarts) {
  const std::string list = "the shell's own line\n" + lines(5, "\r\n") +
                           "\x1a"
                           "after\r\n";
  const Rest rest = convert_and_read_on(list, {"con"}, std::nullopt, false, "read -r first; ");
  EXPECT_EQ(rest.outcome.output,
            convert(list.substr(list.find('\n') + 1), Road::kPipeIntoCon).output);
  EXPECT_EQ(rest.rest, "");
}

// A record write that fails late, found out only after more of the input
// was read ahead: the input counts as read only as far as it was at that
// write, as writing through leaves it.
TEST(ConRoads, AFailedRecordWriteLeavesTheRestOfTheInput) {
  for (const FailingInput& in : failing_inputs()) {
    std::vector<std::string> arguments{"con"};
    arguments.insert(arguments.end(), in.switches.begin(), in.switches.end());
    for (const long limit : in.limits) {
      SCOPED_TRACE(std::string(in.title) + ", limit " + std::to_string(limit));
      const Rest gathered = convert_and_read_on(in.input, arguments, limit);
      const Rest through = convert_and_read_on(in.input, arguments, limit, true);
      expect_same(gathered.outcome, through.outcome);
      EXPECT_NE(gathered.outcome.output.find("Disk full"), std::string::npos);
      EXPECT_EQ(gathered.rest.size(), through.rest.size());
      EXPECT_TRUE(gathered.rest == through.rest);
    }
  }
  // Of plain lines, the rest begins with the line after the one whose
  // record failed.
  const std::string list = lines(9000, "\r\n");
  for (const long limit : {65L * 3 + 20, 65L * 5000, 65L * 8999 + 64}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const std::size_t records = static_cast<std::size_t>(limit / 65 + 1);
    std::size_t at = 0;
    for (std::size_t i = 0; i < records; ++i) at = list.find("\r\n", at) + 2;
    EXPECT_TRUE(convert_and_read_on(list, {"con"}, limit).rest == list.substr(at));
  }
}

// A list made on Linux (LF line ends, UTF-8) through the pipeline that the
// README and the manual page give: iconv to code page 437, sed to CR LF
// line ends, into CON.
TEST(ConRoads, ALinuxListThroughTheDocumentedPipeline) {
  if (std::system("printf x | iconv -f UTF-8 -t CP437//TRANSLIT >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this host's iconv has no code page 437";
  }
  TempDir dir;
  dir.write("list.txt",
            "Caf\xc3\xa9 na\xc3\xafve\n"                   // accents
            "\xe2\x94\x80\xe2\x94\x80 box \xe2\x94\x82\n"  // box drawing
            "Price: 5 \xe2\x82\xac\n"                      // not in code page 437
            "already CR LF\r\n"
            "last line without its end");
  RunOptions options = run_in(dir);
  const std::string binary = testing::dirarad_binary().string();
  options.wrapper = {"/bin/sh", "-c",
                     "iconv -f UTF-8 -t CP437//TRANSLIT list.txt | sed 's/\\r\\?$/\\r/' | \"$@\"",
                     "sh"};
  const auto result = run_dirarad({"con"}, options);
  const std::vector<std::string> taglines{"Caf\x82 na\x8bve", "\xc4\xc4 box \xb3", "Price: 5 EUR",
                                          "already CR LF", "last line without its end"};
  std::string echo;
  std::string tag_file;
  for (const std::string& tagline : taglines) {
    echo += tagline + "\r\n";
    tag_file += testing::tag_record(tagline);
  }
  EXPECT_EQ(result.output, echo) << result.errors;
  EXPECT_EQ(dir.read("VARO.TAG"), tag_file);
}

}  // namespace
}  // namespace dirarad
