// The Linux mode as a real process: each list's tag file against what the
// DOS mode, by name, makes of the same list with CR LF ends in code page
// 437; the command line; the output replaced only by a run that succeeds.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/fifo_run.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

// Put in place as the output before a run that should leave it alone. The runs here make no record
// with this text, so reading it back unchanged after the run shows that the output was not
// replaced, not even by an equal file.
const std::string kOldTag = tag_record("Old tagline");

// Runs in the test's own directory unless the options name another, so the relative names in the
// arguments, the default VARO.TAG and the names in the messages all belong to that directory. The
// arguments are taken by value, so putting --linux in front leaves the caller's list as it was.
RunResult run_linux(const TempDir& dir, std::vector<std::string> arguments,
                    RunOptions options = {}) {
  if (options.directory.empty()) options.directory = dir.path();
  arguments.insert(arguments.begin(), "--linux");
  return run_dirarad(arguments, options);
}

// The names in the directory that are not files the test made: a new
// file left behind shows here.
std::vector<std::string> entries_but(const TempDir& dir, const std::vector<std::string>& made) {
  std::vector<std::string> left;
  for (const std::string& name : dir.entries()) {
    // The check goes one way: a name in the directory that is not in the made list is returned,
    // but a made file that has vanished is not noticed. Tests that care about such a file read it
    // as well.
    if (std::find(made.begin(), made.end(), name) == made.end()) left.push_back(name);
  }
  return left;
}

// One list written twice: as the Linux mode gets it, and as the DOS mode has to get it to mean the
// same. The second form is spelled out by hand and not computed, so the conversion under test
// never supplies its own expected result.
struct ListCase {
  const char* title;
  std::vector<std::string> files;    // each file's bytes, given in order
  std::vector<std::string> options;  // before the files
  std::string dos_list;              // the same list, CR LF ends, code page 437
};

// Five over the limit of 65, so a line of it is dropped; several expected warnings state the 70,
// and changing the length means changing them too.
const std::string kLong70(70, 'x');

// The CR of a CR LF as the last byte of the first read of 128 KiB.
const std::string kCrLfAcrossReads = [] {
  // The three bytes of this first line set the alignment. Each later line is 5 bytes, and 3 +
  // 26213 * 5 = 131068, where the loop stops. The next "aaa" takes offsets 131068 to 131070, its
  // CR offset 131071, the last of the first 131072 bytes, and its LF opens the second read.
  std::string list = "b\r\n";
  while (list.size() < 131071 - 3) list += "aaa\r\n";
  return list + "aaa\r\nlast\r\n";
}();

// Strings holding byte 0 are given their length, as they would otherwise stop at it; a literal is
// split where a letter after a hex escape would be read as part of it. The two lines of 65535 and
// 70000 bytes are made of byte 0 because that many letters would pass the 32767 limit and fail the
// run. After 65535 of them the lead byte of the two-byte character is the last byte of the first
// 64 KiB and its second byte falls in the next part.
const ListCase kListCases[] = {
    {"LF ends", {"one\ntwo\n"}, {}, "one\r\ntwo\r\n"},
    {"every line end in a mix", {"a\r\nb\rc\nd"}, {}, "a\r\nb\r\nc\r\nd\r\n"},
    {"an LF then a CR are two line ends", {"a\n\rb\n"}, {}, "a\r\n\r\nb\r\n"},
    {"blank lines and spaces", {"\n\n   x  \n  \n"}, {}, "\r\n\r\n   x  \r\n  \r\n"},
    {"a line over 65 is dropped as the DOS mode drops it",
     {kLong70 + "\nkept\n"},
     {},
     kLong70 + "\r\nkept\r\n"},
    {"byte 0 inside a line", {std::string("a\0b\n\0\n", 6)}, {}, std::string("a\0b\r\n\0\r\n", 8)},
    {"a Ctrl-Z ends its own file only", {"a\x1ajunk\n", "b\n\x1a", "c"}, {}, "a\r\nb\r\nc\r\n"},
    {"a last line without an end, longer than what came before it",
     {"a\nf\xc3\xa9 and a longer last line"},
     {"--encoding=utf-8"},
     "a\r\nf\x82 and a longer last line\r\n"},
    {"no line spans two files", {"a", "b\r", "\nc"}, {}, "a\r\nb\r\n\r\nc\r\n"},
    {"an empty file adds nothing", {"a\n", "", "b\n"}, {}, "a\r\nb\r\n"},
    {"a code page 437 list under auto",
     {"caf\x82\r\n\xb0\xb1\xb2\r\n"},
     {},
     "caf\x82\r\n\xb0\xb1\xb2\r\n"},
    {"auto: UTF-8 from the first line with a byte above 127",
     {"plain\ncaf\xc3\xa9 \xe2\x96\x91 \xc3\x9f\n"},
     {},
     "plain\r\ncaf\x82 \xb0 \xe1\r\n"},
    {"auto: a first high line that is not UTF-8 keeps code page 437",
     {"\xe9t\xe9\n\xc3\xa9\n"},
     {},
     "\xe9t\xe9\r\n\xc3\xa9\r\n"},
    {"UTF-8 characters that code page 437 lacks are spelled",
     {"\xe2\x82\xac 5 \xe2\x80\xa6 \xe2\x80\x94 \xe2\x80\x98q\xe2\x80\x99\n"},
     {},
     "EUR 5 ... -- 'q'\r\n"},
    {"a character with no spelling is '?'", {"\xe5\xad\x97!\n"}, {}, "?!\r\n"},
    {"each ill-formed part is one '?'",
     {"\xc3\xa9\n\xe2\x82x\xff\xc0\xaf\n"},
     {},
     "\x82\r\n?x???\r\n"},
    {"controls stay, section and pilcrow are 21 and 20",
     {"\xc2\xa7\xc2\xb6\x01\t\x7f\n"},
     {},
     "\x15\x14\x01\t\x7f\r\n"},
    {"the byte order mark is dropped",
     {"\xef\xbb\xbf"
      "abc\n"},
     {},
     "abc\r\n"},
    {"utf-8 from the first line", {"\xe9\n\xc3\xa9\n"}, {"--encoding=utf-8"}, "?\r\n\x82\r\n"},
    {"cp437 takes the bytes as they are", {"\xc3\xa9\n"}, {"--encoding", "cp437"}, "\xc3\xa9\r\n"},
    {"cp1252", {"\x80 \x93q\x94 \xe9\n"}, {"--encoding=cp1252"}, "EUR \"q\" \x82\r\n"},
    {"auto looks at the first 64 KiB of a line: all ASCII there is UTF-8",
     {std::string(70000, '\0') + "\xc3\xa9\n"},
     {},
     std::string(70000, '\0') + "\x82\r\n"},
    {"a UTF-8 character across the part of a long line converted at once",
     {std::string(65535, '\0') + "\xc3\xa9\n"},
     {"--encoding=utf-8"},
     std::string(65535, '\0') + "\x82\r\n"},
    {"a CR LF across two reads of the file", {kCrLfAcrossReads}, {}, kCrLfAcrossReads},
    {"latin1 across files", {"\xe9\n", "\xfc\n"}, {"--encoding=latin1"}, "\x82\r\n\x81\r\n"},
    // Plain ASCII is copied while it is scanned, sixteen bytes at a time:
    // what stops that scan inside such a part.
    {"auto: the first byte above 127 after a long ASCII run",
     {"first\nplain ASCII for more than sixteen bytes, caf\xc3\xa9\nand a line after it\n"},
     {},
     "first\r\nplain ASCII for more than sixteen bytes, caf\x82\r\nand a line after it\r\n"},
    {"UTF-8 after a long ASCII run, once the list is UTF-8",
     {"caf\xc3\xa9\nmore than sixteen bytes, then \xe2\x82\xac \xc3\xa9\nand a line after it\n"},
     {},
     "caf\x82\r\nmore than sixteen bytes, then EUR \x82\r\nand a line after it\r\n"},
    {"a code page 437 byte after a long ASCII run",
     {"first\nmore than sixteen bytes \x82\nand a line after it\n"},
     {"--encoding=cp437"},
     "first\r\nmore than sixteen bytes \x82\r\nand a line after it\r\n"},
    {"a Ctrl-Z after a long ASCII run",
     {"first\nmore than sixteen bytes\x1ajunk\nand a line after it\n", "next file\n"},
     {},
     "first\r\nmore than sixteen bytes\r\nnext file\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then shows the title and not a dump of the object's bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.title; }

class ListAgainstDosMode : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListAgainstDosMode, MakesTheDosModesTagFile) {
  const ListCase& c = GetParam();
  // A directory each, since both runs write a file named VARO.TAG and the second would otherwise
  // replace the first.
  TempDir linux_dir, dos_dir;
  std::vector<std::string> arguments = c.options;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    // The space checks that a name reaches the run as one argument. The names go in after the
    // options and in index order, which is the order in which the lists are to be joined.
    const std::string name = "list " + std::to_string(i) + ".txt";
    linux_dir.write(name, c.files[i]);
    arguments.push_back(name);
  }
  const RunResult linux_run = run_linux(linux_dir, arguments);
  // Stops here with the run's own message, as comparing tag files after a failed run would say
  // nothing about the cause.
  ASSERT_EQ(linux_run.exit_code, 0) << linux_run.errors;

  dos_dir.write("LIST.TXT", c.dos_list);
  RunOptions dos_options;
  dos_options.directory = dos_dir.path();
  // Neither --linux nor another long option is given, so this run is in the DOS mode. The file is
  // LIST.TXT and the argument list.txt: the run has to find it whatever the case.
  const RunResult dos_run = run_dirarad({"list.txt"}, dos_options);
  ASSERT_EQ(dos_run.exit_code, 0);
  EXPECT_EQ(linux_dir.read("VARO.TAG"), dos_dir.read("VARO.TAG"));
}

// No name generator is given, as the titles hold spaces and punctuation that a test name may not.
// The cases are therefore numbered by their place in the table, and one inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Lists, ListAgainstDosMode, ::testing::ValuesIn(kListCases));

// A UTF-8 list's lines are converted many at once, a read buffer's worth
// at a time; what could set such a batch apart from one line at a time.
struct BatchedLine {
  // The same line before and after conversion, without its line end. The flag has to be set by
  // hand wherever the conversion makes a '?', because the warning is expected from the flag and
  // not from looking for a '?' in the converted text. However many it makes, a line gets one such
  // warning.
  std::string utf8;
  std::string cp437;
  bool question_mark = false;
};

// Several read buffers of ordinary lines of varied lengths, the first
// deciding the set, with a few others among them.
std::vector<BatchedLine> batched_lines(const std::vector<std::pair<std::size_t, BatchedLine>>& at) {
  std::vector<BatchedLine> lines;
  // Converted, a line is 12 bytes plus 0 to 36 letters, so 48 at most and none is dropped: any
  // warning comes from the lines put in by the caller. In UTF-8 the 12000 lines come to about
  // 400,000 bytes, some three reads of 128 KiB.
  for (std::size_t i = 0; i < 12000; ++i) {
    lines.push_back({"caf\xc3\xa9 \xe2\x80\x94 " + std::string(i % 37, 'w') + " \xe2\x80\xa6",
                     "caf\x82 -- " + std::string(i % 37, 'w') + " ..."});
  }
  for (const auto& [index, line] : at) lines.insert(lines.begin() + static_cast<long>(index), line);
  return lines;
}

// The warnings of one line at a time: a '?', then a drop with the
// list's own count where the conversion changed it.
std::string warnings_of(const std::string& file, std::size_t first_line,
                        const std::vector<BatchedLine>& lines) {
  // Only spaces are left out, not tabs or other controls. A text of nothing but spaces has length
  // 0, and "  xx  " starts at 2, ends at 3 and has length 2.
  const auto trimmed_length = [](const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? 0 : text.find_last_not_of(' ') - start + 1;
  };
  std::string warnings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string place = "dirarad: " + file + ":" + std::to_string(first_line + i) + ": ";
    if (lines[i].question_mark) {
      warnings += place + "a character became '?': code page 437 has no spelling of it\n";
    }
    // The limit is held against the converted text, since that is what a record stores: 64 letters
    // after a character spelled "oe" are 65 characters in the list but 66 here, and are dropped.
    const std::size_t length = trimmed_length(lines[i].cp437);
    if (length <= 65) continue;
    std::size_t characters = 0;
    // In UTF-8 the bytes after a character's first have 10 as their top two bits, so counting the
    // others counts characters. The lone 0xFF of the long '?' line is counted as one too, matching
    // its one '?'.
    for (const char c : lines[i].utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // Takes off the spaces at both ends, each being one byte and one character. "  " + 70 letters
    // + "  " counts 74, less 74 - 70, which leaves 70.
    characters -= lines[i].utf8.size() - trimmed_length(lines[i].utf8);
    warnings += place + "tagline dropped: " + std::to_string(length) + " characters";
    warnings += characters == length
                    ? ", longer than 65\n"
                    : " in code page 437, " + std::to_string(characters) + " in the list\n";
  }
  return warnings;
}

// Each file's lines.
using BatchedFiles = std::vector<std::vector<BatchedLine>>;

// The files are made by the test that takes them: every test process
// registers every case, and files of thousands of lines made then cost
// each of them more than its own test.
struct BatchCase {
  // A function pointer holds only a lambda without captures; what the lambdas share, such as
  // kLong70, is therefore at namespace scope.
  const char* title;
  BatchedFiles (*files)();
  // After the first file's last line end.
  std::string extra = {};
};

const std::string kEllipses(23 * 3, '.');

const BatchCase kBatchCases[] = {
    {"dropped lines, with the length change or without",
     [] {
       // The line of three spaces has length 0 and so counts as written, not dropped. The two
       // dropped lines at 5000 and 5001 are neighbours, the first with a changed length and the
       // second without, so both wordings have to come out in line order.
       return BatchedFiles{batched_lines(
           {{3000, {"   ", "   "}},
            {5000,
             {[] {
                // 23 characters of three bytes each, 69 in all, become 69 dots. The byte count is
                // the same before and after, so only a real count of characters gives the "23 in
                // the list" that the warning needs.
                std::string s;
                for (int i = 0; i < 23; ++i) s += "\xe2\x80\xa6";
                return s;
              }(),
              kEllipses}},
            {5001, {"  " + kLong70 + "  ", "  " + kLong70 + "  "}},
            {9000, {"\xc5\x93" + std::string(64, 'e'), "oe" + std::string(64, 'e')}}})};
     }},
    {"'?' lines among the lines taken at once",
     [] {
       // The line at 4001 gets two warnings, first for its '?' and then for its drop: 0xFF and 70
       // letters are 71 characters on both sides. The one at 11000 is a character cut short by the
       // line end, which must become one '?' without taking the line end or the next line with it.
       return BatchedFiles{
           batched_lines({{2, {"\xe5\xad\x97", "?", true}},
                          {4000, {"a \xe5\xad\x97 b", "a ? b", true}},
                          {4001, {"\xff" + std::string(70, 'q'), "?" + std::string(70, 'q'), true}},
                          {11000, {"\xe2\x82", "?", true}}})};
     }},
    {"a byte 0 inside a line",
     [] {
       // The lengths count the byte 0: 5 bytes in UTF-8 and 4 once the two-byte character is one.
       // The second line is nothing but a byte 0.
       return BatchedFiles{
           batched_lines({{6000, {std::string("a\0b\xc3\xa9", 5), std::string("a\0b\x82", 4)}},
                          {6001, {std::string(1, '\0'), std::string(1, '\0')}}})};
     }},
    {"a Ctrl-Z ends a file among its lines, and the next file goes on",
     [] {
       // The extra text follows the first file's last line end and is in neither the DOS list nor
       // the counts. If the bytes after the Ctrl-Z were read, or the second file skipped, the tag
       // file and the summary would both differ.
       return BatchedFiles{batched_lines({}), batched_lines({})};
     },
     "\x1a"
     "caf\xc3\xa9 never read\n"},
    {"several files, one of a line without its end",
     [] {
       return BatchedFiles{batched_lines({}), {{"caf\xc3\xa9", "caf\x82"}}, batched_lines({})};
     }},
    {"short lines, more than are taken at once",
     [] {
       return BatchedFiles{[] {
         // Two bytes and a line end each, so 5000 lines are about 15 KB and fit in one read with
         // much room left: here the number of lines is the bound, not the bytes. The long line at
         // 4500 becomes 66 characters, so its warning also checks that the line numbers stay
         // right, at 4501.
         std::vector<BatchedLine> lines(5000, {"\xc3\xa9", "\x82"});
         lines[4500] = {"\xc5\x93" + std::string(64, 'e'), "oe" + std::string(64, 'e')};
         return lines;
       }()};
     }},
    {"a line as long as a text can be",
     [] {
       // Each sign is spelled "(C)", so 10922 of them and one letter make 32766 + 1 = 32767 bytes,
       // the longest text that is taken. The line is still dropped as over 65, with 10923
       // characters in the list, but it must not end the run.
       return BatchedFiles{batched_lines({{7000,
                                           {[] {
                                              std::string s;
                                              for (int i = 0; i < 10922; ++i) s += "\xc2\xa9";
                                              return s + "x";
                                            }(),
                                            [] {
                                              std::string s;
                                              for (int i = 0; i < 10922; ++i) s += "(C)";
                                              return s + "x";
                                            }()}}})};
     }},
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.title; }

class LinesTakenAtOnce : public ::testing::TestWithParam<BatchCase> {};

TEST_P(LinesTakenAtOnce, AreWrittenAndToldAsOneLineAtATime) {
  const BatchCase& c = GetParam();
  TempDir linux_dir, dos_dir;
  // Asks for the summary, so that the count of written and dropped lines is checked along with
  // each warning.
  std::vector<std::string> arguments = {"-v"};
  std::string dos_list, warnings;
  std::size_t written = 0, dropped = 0;
  const BatchedFiles files = c.files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = "list" + std::to_string(i) + ".txt";
    std::string file;
    for (const BatchedLine& line : files[i]) {
      // CR LF, a lone LF and a lone CR in turn; a file of one line has no
      // line end.
      file += line.utf8;
      if (files[i].size() > 1) {
        // The choice follows from the file's size so far: the first ordinary line has 14 bytes and
        // 14 % 3 is 2, so it ends in CR; the second brings the size to 30 and ends in CR LF. No
        // line may be empty, because a lone CR followed at once by the LF of an empty line would
        // be read as one line end.
        file += file.size() % 3 == 0 ? "\r\n" : file.size() % 3 == 1 ? "\n" : "\r";
      }
      dos_list += line.cp437 + "\r\n";
      const std::size_t start = line.cp437.find_first_not_of(' ');
      const std::size_t length =
          start == std::string::npos ? 0 : line.cp437.find_last_not_of(' ') - start + 1;
      // The conditional picks which of the two counters is raised. The length is that of the
      // converted text without its outer spaces, the same measure as in warnings_of, so the
      // summary and the warnings agree.
      ++(length > 65 ? dropped : written);
    }
    linux_dir.write(name, i == 0 ? file + c.extra : file);
    arguments.push_back(name);
    // The numbering starts again at 1 with each file, and the files' warnings follow each other in
    // command line order.
    warnings += warnings_of(name, 1, files[i]);
  }
  const RunResult linux_run = run_linux(linux_dir, arguments);
  ASSERT_EQ(linux_run.exit_code, 0) << linux_run.errors.substr(0, 500);
  EXPECT_EQ(linux_run.errors, warnings + "dirarad: " + std::to_string(written) +
                                  " taglines written, " + std::to_string(dropped) +
                                  " dropped, to VARO.TAG\n");

  dos_dir.write("LIST.TXT", dos_list);
  RunOptions dos_options;
  dos_options.directory = dos_dir.path();
  ASSERT_EQ(run_dirarad({"list.txt"}, dos_options).exit_code, 0);
  // Compared as a plain truth value, since EXPECT_EQ would print both files, thousands of records
  // each, when they differ.
  EXPECT_TRUE(linux_dir.read("VARO.TAG") == dos_dir.read("VARO.TAG"));
}

INSTANTIATE_TEST_SUITE_P(Batches, LinesTakenAtOnce, ::testing::ValuesIn(kBatchCases));

TEST(LinesTakenAtOnce, ALineBeyondTheLongestTextEndsTheRunAtItsPlace) {
  TempDir dir;
  std::string file;
  for (const BatchedLine& line : batched_lines({})) file += line.utf8 + "\n";
  std::string copyrights;
  for (int i = 0; i < 10923; ++i) copyrights += "\xc2\xa9";
  dir.write("l.txt", file + copyrights + "\nafter\n");
  dir.write("VARO.TAG", kOldTag);
  const RunResult run = run_linux(dir, {"l.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "dirarad: l.txt:12001: line longer than 32767 bytes\n");
  EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
}

TEST(LinuxModeRumours, FilesJoinedByteForByteAsTheDosModeReadsThem) {
  TempDir linux_dir, dos_dir;
  // The last five bytes are too few for a record. The expected file comes from the DOS mode, so
  // the Linux mode has to treat such a rest in the same way.
  const std::string joined = testing::rumours_record("Hi|15there") +
                             testing::rumours_record("second") +
                             "\x05"
                             "tail";
  // Cut inside the second record: it is read whole across the join.
  linux_dir.write("a.bbs", joined.substr(0, 300));
  linux_dir.write("b.bbs", joined.substr(300));
  const RunResult linux_run = run_linux(linux_dir, {"-e", "a.bbs", "b.bbs"});
  ASSERT_EQ(linux_run.exit_code, 0) << linux_run.errors;

  dos_dir.write("R.BBS", joined);
  RunOptions dos_options;
  dos_options.directory = dos_dir.path();
  ASSERT_EQ(run_dirarad({"r.bbs", "/e"}, dos_options).exit_code, 0);
  EXPECT_EQ(linux_dir.read("VARO.TAG"), dos_dir.read("VARO.TAG"));
}

TEST(LinuxModeLocale, TheUsersLocaleChangesNoByte) {
  TempDir dir;
  dir.write("l.txt", "caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x94 \xc4\x81\n");
  std::optional<std::string> first;
  // The records go to standard output, so each run is compared without a file of its own. The
  // character set comes from the list alone, and none of these settings may change it.
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, {"LC_ALL=C"}, {"LC_ALL=C.UTF-8"}, {"LANG=POSIX"}}) {
    RunOptions options;
    options.environment = environment;
    const RunResult run = run_linux(dir, {"l.txt", "-o", "-"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    if (!first) first = run.output;
    EXPECT_EQ(run.output, *first) << (environment.empty() ? "" : environment[0]);
  }
  // The loop shows only that the runs agree with each other; this pins the bytes themselves, with
  // the last character of the list spelled as a plain "a".
  EXPECT_EQ(*first, tag_record("caf\x82 EUR -- a"));
}

TEST(LinuxModeWarnings, DroppedTaglinesAndQuestionMarksAreToldAndTheRunGoesOn) {
  TempDir dir;
  // Line 5 comes once the list is UTF-8, its ASCII part long enough to be
  // copied before its characters are converted.
  dir.write("w.txt", "ok\n" + kLong70 + "\n\xe5\xad\x97\n  " + std::string(66, 'y') +
                         "  \nmore than sixteen bytes, then \xe5\xad\x97\nlast\n");
  const RunResult run = run_linux(dir, {"-v", "w.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "dirarad: w.txt:2: tagline dropped: 70 characters, longer than 65\n"
            "dirarad: w.txt:3: a character became '?': code page 437 has no spelling of it\n"
            "dirarad: w.txt:4: tagline dropped: 66 characters, longer than 65\n"
            "dirarad: w.txt:5: a character became '?': code page 437 has no spelling of it\n"
            "dirarad: 4 taglines written, 2 dropped, to VARO.TAG\n");
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("ok") + tag_record("?") +
                                      tag_record("more than sixteen bytes, then ?") +
                                      tag_record("last"));
}

TEST(LinuxModeWarnings, ADroppedTaglinesQuestionMarkIsToldBeforeItsDrop) {
  TempDir dir;
  // 66 letters and one character without a spelling are 67 on both sides, so the drop is told
  // without the list's own count. The '?' is told although no record with it is written.
  dir.write("q.txt", std::string(66, 'x') + "\xe5\xad\x97\n");
  const RunResult run = run_linux(dir, {"q.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "dirarad: q.txt:1: a character became '?': code page 437 has no spelling of it\n"
            "dirarad: q.txt:1: tagline dropped: 67 characters, longer than 65\n");
}

TEST(LinuxModeWarnings, RumoursRecordsAreNamedByFileAndRecord) {
  // A rumours file has no lines, so the number after the name is the record's, counted from 1: the
  // good first record makes the long one number 2.
  TempDir dir;
  dir.write("r.bbs",
            testing::rumours_record("fine") + testing::rumours_record(std::string(70, 'z')));
  const RunResult run = run_linux(dir, {"--rumours", "r.bbs"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "dirarad: r.bbs:2: tagline dropped: 70 characters, longer than 65\n");
}

TEST(LinuxModeWarnings, NamesOnStandardErrorShowTheirControlBytes) {
  TempDir dir;
  // ESC ] 2 ; up to BEL is the sequence by which a terminal sets its window title. Printed as it
  // is, the name would act on the terminal and vanish from the message, so each control byte is
  // shown as \x and two hex digits.
  const std::string name = "bad\x1b]2;x\x07.txt";
  dir.write(name, kLong70 + "\n");
  const RunResult run = run_linux(dir, {name});
  EXPECT_EQ(run.errors,
            "dirarad: bad\\x1B]2;x\\x07.txt:1: tagline dropped: 70 characters, longer than 65\n");
}

// Command lines that the mode cannot take: exit status 2, one line, and
// nothing read or made.
struct BadCommandLine {
  std::vector<std::string> arguments;
  std::string wrong;
};

TEST(LinuxModeCommandLine, WhatItCannotTakeIsExitStatusTwoBeforeAnyFile) {
  // Some cases leave out --linux: a long option such as --output or --encoding is enough to choose
  // the Linux mode. "--verb" is refused, so long options cannot be shortened.
  const BadCommandLine cases[] = {
      {{"--linux", "--bogus", "l.txt"}, "unknown option '--bogus'"},
      {{"--linux", "-x"}, "unknown option '-x'"},
      {{"--linux", "--verb"}, "unknown option '--verb'"},
      {{"--linux", "l.txt", "-o"}, "option '-o' needs a value"},
      {{"--output"}, "option '--output' needs a value"},
      {{"--linux", ""}, "an empty file name"},
      {{"--linux", "-o", ""}, "an empty file name for '-o'"},
      {{"--linux", "--rumours=yes"}, "option '--rumours' takes no value"},
      {{"--encoding=utf-16", "l.txt"},
       "character set 'utf-16' refused: bytes 0 to 127 are not ASCII in that character set"},
      {{"--encoding=no-such-set", "l.txt"},
       "character set 'no-such-set' refused: unknown character set"},
      {{"--rumours", "--encoding=latin1", "l.txt"},
       "--encoding is for tagline lists, not rumours files"},
  };
  for (const BadCommandLine& c : cases) {
    // No l.txt is made, though many cases name it: a run that opened its input before checking the
    // command line would complain of the missing file and exit 1 instead of 2.
    TempDir dir;
    dir.write("VARO.TAG", kOldTag);
    RunOptions options;
    options.directory = dir.path();
    const RunResult run = run_dirarad(c.arguments, options);
    EXPECT_EQ(run.exit_code, 2) << c.wrong;
    EXPECT_EQ(run.errors, "dirarad: " + c.wrong + "; see 'dirarad --linux --help'\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"VARO.TAG"}) << c.wrong;
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
  }
}

// The forms of the options: each run's tag file is out.tag with the list's
// one record, or standard output.
struct OptionForm {
  std::vector<std::string> arguments;
  std::string out_tag;  // empty: no out.tag made
  std::string output;
};

TEST(LinuxModeCommandLine, OptionsInAnyOrderBundledAndTheLastOutputWins) {
  const std::string record = tag_record("line");
  // "-vo out.tag" takes its value from the next argument even when bundled, and "-" means standard
  // input even after "--". Each form needs at least two arguments, as the messages below print the
  // second.
  const OptionForm forms[] = {
      {{"--linux", "l.txt", "-o", "out.tag"}, record, ""},
      {{"--linux", "-oout.tag", "l.txt"}, record, ""},
      {{"--output=out.tag", "l.txt"}, record, ""},
      {{"--output", "out.tag", "l.txt"}, record, ""},
      {{"--linux", "-o", "other.tag", "l.txt", "--output=out.tag"}, record, ""},
      {{"--verbose", "-o", "-", "l.txt"}, "", record},
      {{"--linux", "-vo", "out.tag", "l.txt"}, record, ""},
      {{"--linux", "-o", "out.tag", "--", "-"}, tag_record("from standard input"), ""},
      {{"--linux", "-o", "out.tag"}, tag_record("from standard input"), ""},
  };
  for (const OptionForm& form : forms) {
    TempDir dir;
    dir.write("l.txt", "line\n");
    // Different text from what is given on standard input, so a run that opened this file for "-"
    // would show it in the record.
    dir.write("-", "a file named -\n");
    RunOptions options;
    options.directory = dir.path();
    options.standard_input = "from standard input\n";
    const RunResult run = run_dirarad(form.arguments, options);
    EXPECT_EQ(run.exit_code, 0) << form.arguments[1] << run.errors;
    // With --verbose the output still has to be the record alone: the summary belongs on standard
    // error, or it would end up in the tag data.
    EXPECT_EQ(run.output, form.output);
    if (form.out_tag.empty()) {
      EXPECT_FALSE(dir.exists("out.tag"));
    } else {
      EXPECT_EQ(dir.read("out.tag"), form.out_tag) << form.arguments[1];
    }
    EXPECT_FALSE(dir.exists("other.tag"));
    EXPECT_FALSE(dir.exists("VARO.TAG"));
  }
}

TEST(LinuxModeCommandLine, HelpAndVersion) {
  TempDir dir;
  // The whole command line is checked before the help is given, so a bad option after --help still
  // ends the run with 2.
  const RunResult help = run_linux(dir, {"--help", "--bogus-after-help-is-still-wrong"});
  EXPECT_EQ(help.exit_code, 2);
  const RunResult help_alone = run_linux(dir, {"--help"});
  EXPECT_EQ(help_alone.exit_code, 0);
  EXPECT_TRUE(help_alone.output.starts_with("Usage: dirarad --linux")) << help_alone.output;
  EXPECT_NE(help_alone.output.find("--encoding=NAME"), std::string::npos);
  const RunResult version = run_linux(dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "dirarad " DIRARAD_VERSION "\n");
  EXPECT_TRUE(dir.entries().empty());
}

TEST(LinuxModeOutput, TheDefaultIsTheWorkingDirectorysVaroTagByAnyCase) {
  TempDir dir;
  // An output already there in lower case is the one to replace; making VARO.TAG beside it would
  // leave two tag files whose names differ only by case.
  dir.write("varo.tag", kOldTag);
  dir.write("l.txt", "new\n");
  ASSERT_EQ(run_linux(dir, {"l.txt"}).exit_code, 0);
  EXPECT_EQ(dir.read("varo.tag"), tag_record("new"));
  EXPECT_FALSE(dir.exists("VARO.TAG"));
}

// Failures: exit status 1, one line, the old output as it was and no new
// file left beside it.
struct FailureCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string errors;
};

TEST(LinuxModeFailures, LeaveTheOldOutputAndNoNewFile) {
  // All but the case of a directory as input also name l.txt, a good list, first, so its record
  // must not reach the old output when something later fails. In utf8.txt both lines are 32768
  // bytes of UTF-8, but converted the first is 32766 + 1 = 32767 and is only dropped, while the
  // second is 32765 + 3 = 32768 and ends the run.
  const FailureCase cases[] = {
      {"a missing input",
       {"l.txt", "missing.txt"},
       "dirarad: missing.txt: No such file or directory\n"},
      {"a directory as input", {"sub"}, "dirarad: sub: Is a directory\n"},
      {"a directory as output", {"l.txt", "-o", "sub"}, "dirarad: sub: Is a directory\n"},
      {"an output in a missing directory",
       {"l.txt", "-o", "none/x.tag"},
       "dirarad: cannot create a file in none: No such file or directory\n"},
      {"a line the DOS mode ends with 14",
       {"l.txt", "long.txt"},
       "dirarad: long.txt:1: tagline dropped: 32767 characters, longer than 65\n"
       "dirarad: long.txt:2: line longer than 32767 bytes\n"},
      {"a UTF-8 line the DOS mode ends with 14 once it is converted",
       {"l.txt", "utf8.txt"},
       "dirarad: utf8.txt:1: tagline dropped: 32767 characters, longer than 65\n"
       "dirarad: utf8.txt:2: line longer than 32767 bytes\n"},
      {"a link loop",
       {"l.txt", "-o", "loop"},
       "dirarad: loop: Too many levels of symbolic links\n"},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    dir.write("VARO.TAG", kOldTag);
    dir.write("l.txt", "new\n");
    // 32767 bytes and byte 0 fit; one more does not.
    dir.write("long.txt", std::string(32767, 'a') + std::string(1, '\0') + "\n" +
                              std::string(32768, 'b') + "\n");
    // "\u00e9" is one byte in code page 437, "\u2026" three.
    dir.write("utf8.txt",
              std::string(32766, 'a') + "\xc3\xa9\n" + std::string(32765, 'b') + "\xe2\x80\xa6\n");
    fs::create_directory(dir / "sub");
    // The link points at itself, so following it never comes to a file and the system gives up
    // with an error.
    fs::create_symlink("loop", dir / "loop");
    const RunResult run = run_linux(dir, c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.title;
    EXPECT_EQ(run.errors, c.errors) << c.title;
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag) << c.title;
    EXPECT_EQ(entries_but(dir, {"VARO.TAG", "l.txt", "long.txt", "utf8.txt", "sub", "loop"}),
              std::vector<std::string>{})
        << c.title;
  }
}

// An output that is one of the inputs, however it is reached, is refused
// before any file is read or made: the list stays the user's.
struct SameFileCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string errors;
  bool list_as_standard_input = false;
  bool standard_output_appends_to_list = false;
};

TEST(LinuxModeFailures, AnInputThatIsTheOutputIsRefused) {
  // The hard link is the case that comparing names, or even resolved paths, would miss: both names
  // stand for the same file without either leading to the other. The message names the input as it
  // was given, or "-" for standard input. The trailing true and false set the two standard stream
  // fields, in that order.
  const SameFileCase cases[] = {
      {"by the same name", {"-o", "l.txt", "l.txt"}, "dirarad: l.txt: input file is output file\n"},
      {"the output through a link",
       {"other.txt", "l.txt", "-o", "link"},
       "dirarad: l.txt: input file is output file\n"},
      {"the input through a link",
       {"-o", "l.txt", "link"},
       "dirarad: link: input file is output file\n"},
      {"by another path",
       {"sub/../l.txt", "-o", "./l.txt"},
       "dirarad: sub/../l.txt: input file is output file\n"},
      {"by a hard link", {"hard", "-o", "l.txt"}, "dirarad: hard: input file is output file\n"},
      {"the default output as the input",
       {"varo.tag"},
       "dirarad: varo.tag: input file is output file\n"},
      {"standard input", {"-o", "l.txt"}, "dirarad: -: input file is output file\n", true},
      {"standard output added to the list",
       {"l.txt", "-o", "-"},
       "dirarad: l.txt: input file is output file\n",
       false,
       true},
  };
  for (const SameFileCase& c : cases) {
    TempDir dir;
    dir.write("l.txt", "my list\n");
    dir.write("other.txt", "other\n");
    dir.write("varo.tag", kOldTag);
    fs::create_directory(dir / "sub");
    // The link's target is read from the directory that holds the link, so the bare name is
    // enough. The hard link after it needs l.txt to exist already.
    fs::create_symlink("l.txt", dir / "link");
    fs::create_hard_link(dir / "l.txt", dir / "hard");
    RunOptions options;
    if (c.list_as_standard_input) options.standard_input_file = dir / "l.txt";
    if (c.standard_output_appends_to_list) {
      options.standard_output_file = dir / "l.txt";
      options.append_standard_output = true;
    }
    const RunResult run = run_linux(dir, c.arguments, options);
    EXPECT_EQ(run.exit_code, 1) << c.title;
    EXPECT_EQ(run.errors, c.errors) << c.title;
    EXPECT_EQ(dir.read("l.txt"), "my list\n") << c.title;
    EXPECT_EQ(dir.read("varo.tag"), kOldTag) << c.title;
    EXPECT_EQ(entries_but(dir, {"l.txt", "other.txt", "varo.tag", "sub", "link", "hard"}),
              std::vector<std::string>{})
        << c.title;
  }
}

// The null device is no file to lose: read and written at once, it is a
// run like any other.
TEST(LinuxModeOutput, TheNullDeviceAsInputAndOutput) {
  TempDir dir;
  // Input and output are the same here by name and by file, so the rule that refuses an input that
  // is the output has to make an exception for a device.
  const RunResult run = run_linux(dir, {"-o", "/dev/null", "/dev/null"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
}

TEST(LinuxModeFailures, AFullDiskLeavesTheOldOutput) {
  TempDir dir;
  dir.write("VARO.TAG", kOldTag);
  std::string list;
  for (int i = 0; i < 5000; ++i) list += "tagline " + std::to_string(i) + "\n";
  dir.write("l.txt", list);
  RunOptions options;
  // Far below what 5000 taglines need, as the list alone is over 50,000 bytes. Passing such a
  // limit raises SIGXFSZ, which ends a process by default, so exit status 1 with a message also
  // shows that the run outlives the signal. The message names the output and not the new file
  // being written.
  options.file_size_limit = 10000;
  const RunResult run = run_linux(dir, {"l.txt"}, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "dirarad: VARO.TAG: File too large\n");
  EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
  EXPECT_EQ(entries_but(dir, {"VARO.TAG", "l.txt"}), std::vector<std::string>{});
}

struct PermissionCase {
  const char* title;
  std::vector<std::string> arguments;
  mode_t directory_mode;
  mode_t input_mode;
  mode_t tag_mode;
  std::string errors;
};

TEST(LinuxModeFailures, WhatTheUserMayNotReadOrWrite) {
  const auto user = testing::unprivileged_user();
  // The superuser is not held back by permission bits, so these cases mean something only when the
  // run is another user's.
  if (!user) GTEST_SKIP() << "no unprivileged user to run as";
  // In the second case the directory may be written, so putting a new file in the output's place
  // would work even though the output itself is read-only. The run has to refuse it on the file's
  // own mode.
  const PermissionCase cases[] = {
      {"an unreadable input", {"l.txt"}, 0777, 0000, 0666, "dirarad: l.txt: Permission denied\n"},
      {"an output that may not be written",
       {"l.txt"},
       0777,
       0644,
       0444,
       "dirarad: VARO.TAG: Permission denied\n"},
      {"a directory that may not be written",
       {"l.txt"},
       0555,
       0644,
       0666,
       "dirarad: cannot create a file in .: Permission denied\n"},
  };
  for (const PermissionCase& c : cases) {
    TempDir dir;
    dir.write("VARO.TAG", kOldTag);
    dir.write("l.txt", "new\n");
    fs::permissions(dir / "l.txt", static_cast<fs::perms>(c.input_mode));
    fs::permissions(dir / "VARO.TAG", static_cast<fs::perms>(c.tag_mode));
    // Set last, once the files are in place, as a directory without write permission may take no
    // new ones.
    fs::permissions(dir.path(), static_cast<fs::perms>(c.directory_mode));
    RunOptions options;
    options.user = user;
    const RunResult run = run_linux(dir, c.arguments, options);
    // Given back before the checks, so that reading the directory and removing it at the end do
    // not depend on the case's mode.
    fs::permissions(dir.path(), fs::perms::all);
    EXPECT_EQ(run.exit_code, 1) << c.title;
    EXPECT_EQ(run.errors, c.errors) << c.title;
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag) << c.title;
    EXPECT_EQ(entries_but(dir, {"VARO.TAG", "l.txt"}), std::vector<std::string>{}) << c.title;
  }
}

TEST(LinuxModeOutput, LinksAreFollowedAndOtherHardLinksKeepTheOldContent) {
  TempDir dir;
  fs::create_directory(dir / "real");
  dir.write("real/tags", kOldTag);
  fs::permissions(dir / "real/tags", static_cast<fs::perms>(0640));
  fs::create_symlink("real/tags", dir / "link");
  // A second name for the old file. The run puts a new file in the place of real/tags, so this
  // name keeps the old content; writing into the file in place would change both.
  fs::create_hard_link(dir / "real/tags", dir / "hard");
  fs::create_symlink("real/new", dir / "dangling");
  dir.write("l.txt", "new\n");
  ASSERT_EQ(run_linux(dir, {"l.txt", "-o", "link"}).exit_code, 0);
  ASSERT_EQ(run_linux(dir, {"l.txt", "-o", "dangling"}).exit_code, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(dir.read("real/tags"), tag_record("new"));
  // The replaced file had mode 0640, and the new one has to take it over, or a tag file kept from
  // other users would become readable to them.
  EXPECT_EQ(fs::status(dir / "real/tags").permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(dir.read("hard"), kOldTag);
  EXPECT_EQ(dir.read("real/new"), tag_record("new"));
  EXPECT_EQ(entries_but(dir, {"real", "link", "hard", "dangling", "l.txt"}),
            std::vector<std::string>{});
}

TEST(LinuxModeCommandLine, RecordsAreNotForATerminal) {
  TempDir dir;
  dir.write("l.txt", "new\n");
  testing::TerminalRunOptions options;
  options.directory = dir.path();
  const testing::TerminalRunResult run =
      testing::run_on_terminal({"--linux", "-o", "-", "l.txt"}, options);
  EXPECT_EQ(run.exit_code, 2);
  // Looked for within the bytes and not compared whole, as a terminal may change the line ends it
  // is sent.
  EXPECT_NE(run.bytes.find("; see 'dirarad --linux --help'"), std::string::npos) << run.bytes;
  EXPECT_EQ(run.bytes.find("new"), std::string::npos);
}

TEST(LinuxModeOutput, ANameAsLongAsTheHostTakes) {
  TempDir dir;
  dir.write("l.txt", "new\n");
  // 255 bytes is the longest name that common Linux file systems take. A new file named after the
  // output with a dot before it and ".XXXXXX" after it would need 263, so a long name must not go
  // into it whole.
  const std::string name(255, 'n');
  ASSERT_EQ(run_linux(dir, {"l.txt", "-o", name}).exit_code, 0);
  EXPECT_EQ(dir.read(name), tag_record("new"));
}

TEST(LinuxModeOutput, ANewOutputTakesTheUmask) {
  TempDir dir;
  dir.write("l.txt", "new\n");
  // The run inherits the mask from this process. It is put back before the first ASSERT, which
  // returns on failure and would leave the mask to later tests. A new file's 0666 less 027 is
  // 0640.
  const mode_t kept = umask(027);
  const RunResult run = run_linux(dir, {"l.txt"});
  umask(kept);
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(fs::status(dir / "VARO.TAG").permissions(), static_cast<fs::perms>(0640));
}

TEST(LinuxModeOutput, TheNullDeviceAndAClosedPipe) {
  TempDir dir;
  dir.write("l.txt", "new\n");
  const RunResult null_run = run_linux(dir, {"l.txt", "-o", "/dev/null"});
  EXPECT_EQ(null_run.exit_code, 0) << null_run.errors;
  RunOptions closed;
  closed.standard_output_to_closed_pipe = true;
  const RunResult pipe_run = run_linux(dir, {"l.txt", "-o", "-"}, closed);
  EXPECT_EQ(pipe_run.exit_code, 1);
  // A reader that has gone away is a failure by exit status but is not told, and the run must exit
  // by itself and not die of SIGPIPE.
  EXPECT_EQ(pipe_run.errors, "");
  EXPECT_EQ(entries_but(dir, {"l.txt"}), std::vector<std::string>{});
}

TEST(LinuxModeSignals, AnEndingSignalRemovesTheNewFileAndEndsTheRunByIt) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    dir.write("VARO.TAG", kOldTag);
    testing::FifoRun run(dir);
    run.send("first\nsecond\n");
    // The input is still open, so the run is waiting for more lines and cannot have finished: its
    // records are not yet in place when the signal comes.
    ASSERT_EQ(kill(run.pid(), sig), 0);
    const int status = run.wait_for_end();
    // The run has to die of the signal itself and not exit with a status of its own, so that
    // whoever started it can tell an interrupt from a failure.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
    EXPECT_EQ(entries_but(dir, {"VARO.TAG", "fifo.in"}), std::vector<std::string>{}) << sig;
  }
}

TEST(LinuxModeSignals, AnInterruptInheritedAsIgnoredStaysIgnored) {
  TempDir dir;
  testing::FifoRunSetup setup;
  setup.ignored = {SIGINT};
  testing::FifoRun run(dir, setup);
  run.send("first\n");
  ASSERT_EQ(kill(run.pid(), SIGINT), 0);
  // Sent after the signal, so a record of it shows that the run went on reading; a run that set
  // its own handler without looking at what it inherited would have ended before this line.
  run.send("second\n");
  run.close_input();
  const int status = run.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("first") + tag_record("second"));
}

}  // namespace
}  // namespace dirarad
