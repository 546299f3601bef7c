// `dirarad --list` as a real process: tag files listed back as tagline
// lists, exact bytes on standard output and standard error; the round trip
// through the Linux mode and the DOS mode; -o, several files, standard
// input, the default tag file; a terminal; the command lines refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/records.h"
#include "testing/terminal_run.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

// Puts --list in front of the caller's arguments, so tests pass just the file names and further
// options. The options go to the process as given, which lets a test set standard input or
// redirect standard output.
RunResult run_list(const TempDir& dir, std::vector<std::string> arguments,
                   RunOptions options = {}) {
  // The test's temporary directory is a default here: a directory the caller set stays, whereas
  // run_in overwrites it.
  if (options.directory.empty()) options.directory = dir.path();
  arguments.insert(arguments.begin(), "--list");
  return run_dirarad(arguments, options);
}

// Adds no mode option, so the arguments alone choose the mode: a bare list name runs the DOS mode,
// --linux the Linux mode.
RunResult run_in(const TempDir& dir, const std::vector<std::string>& arguments,
                 RunOptions options = {}) {
  options.directory = dir.path();
  return run_dirarad(arguments, options);
}

// The tag file the Linux mode makes of a list on its standard input.
std::string linux_mode_tag_file(const TempDir& dir, const std::string& list,
                                std::vector<std::string> options = {}) {
  // The list goes in through standard input, named by the "-" that must come after the options.
  // The result is always again.tag, so each call in the same directory replaces the file of the
  // call before; a test that needs both has to keep the returned string.
  RunOptions input;
  input.standard_input = list;
  std::vector<std::string> arguments{"--linux", "-o", "again.tag"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.emplace_back("-");
  const RunResult run = run_in(dir, arguments, input);
  // A gtest ASSERT returns without a value and so cannot stand in a function that returns a
  // string. A failed run is recorded here and the read below still takes place.
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  return dir.read("again.tag");
}

// The tag file the DOS mode makes of a list by name.
std::string dos_mode_tag_file(const TempDir& dir, const std::string& list) {
  // Writes L.TXT and reads VARO.TAG in the test's directory, replacing what an earlier step left
  // under either name.
  dir.write("L.TXT", list);
  const RunResult run = run_in(dir, {"L.TXT"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return dir.read("VARO.TAG");
}

// One record of 65 bytes for each text, filled up with spaces by tag_record; three texts make 195
// bytes.
std::string records(const std::vector<std::string>& texts) {
  std::string file;
  for (const std::string& text : texts) file += tag_record(text);
  return file;
}

// The expected lists are given per character set because both the bytes and the line ends differ:
// LF for UTF-8, CR LF for code page 437. The members are strings, not character pointers, so that
// a record may hold a byte 0.
struct ListCase {
  const char* title;
  std::string tag_file;
  std::string utf8_list;
  std::string cp437_list;
  // The exact standard error, the same for both character sets. A case that sets round_trip
  // without expecting a warning has to spell out the empty string before it.
  std::string warnings = "";
  // The modes make this tag file of its lists again.
  bool round_trip = true;
};

// gtest prints a failing case through this operator; without it the parameter would be shown as a
// dump of its bytes.
std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.title; }

// Where a record holds several bytes that no line can hold, each becomes '?' but the one warning
// names the first: "a\0b\nc\rd" gives "a?b?c?d" and tells of byte 0 alone. That text needs its
// length of 7, since a plain literal would end at the byte 0. The cases marked false cannot come
// back: a '?' has lost its byte, the modes trim leading spaces, and a last record of 5 bytes would
// return as a full 65.
const ListCase kListCases[] = {
    {"an empty file lists nothing", "", "", ""},
    {"a record of spaces is an empty line", records({"", "a"}), "\na\n", "\r\na\r\n"},
    {"a record of exactly 65 bytes", records({std::string(65, 'x')}), std::string(65, 'x') + "\n",
     std::string(65, 'x') + "\r\n"},
    {"the padding goes, spaces inside stay", records({"a  b"}), "a  b\n", "a  b\r\n"},
    {"leading spaces stay, though the modes trim them", records({"  a"}), "  a\n", "  a\r\n", "",
     false},
    {"tabs at either end are tabs", records({"\tx\t"}), "\tx\t\n", "\tx\t\r\n"},
    {"control bytes are the control characters", records({"\x01\x02\x1b[0m\x1f\x7f"}),
     "\x01\x02\x1b[0m\x1f\x7f\n", "\x01\x02\x1b[0m\x1f\x7f\r\n"},
    {"21 and 20 are the section and pilcrow signs", records({"\x15 \x14"}), "\xc2\xa7 \xc2\xb6\n",
     "\x15 \x14\r\n"},
    {"bytes 128 to 255 are code page 437's glyphs", records({"\x80\x82\xb0\xdb\xe1\xfe\xff"}),
     "\xc3\x87\xc3\xa9\xe2\x96\x91\xe2\x96\x88\xc3\x9f\xe2\x96\xa0\xc2\xa0\n",
     "\x80\x82\xb0\xdb\xe1\xfe\xff\r\n"},
    {"a line end or a byte 0 cannot stand in a line: '?', one warning a record",
     records({std::string("a\0b\nc\rd", 7), "ok", "\n\n"}), "a?b?c?d\nok\n??\n",
     "a?b?c?d\r\nok\r\n??\r\n",
     "dirarad: t.tag:1: byte 0 cannot stand in a list line\n"
     "dirarad: t.tag:3: byte 10 cannot stand in a list line\n",
     false},
    {"a byte 26 is a record's byte, listed as '?', and the records after it are read",
     records({"a\x1a", "after"}), "a?\nafter\n", "a?\r\nafter\r\n",
     "dirarad: t.tag:1: byte 26 cannot stand in a list line\n", false},
    {"a short last record is listed with a warning", records({"one"}) + "two  ", "one\ntwo\n",
     "one\r\ntwo\r\n", "dirarad: t.tag: last record has 5 bytes, not 65\n", false},
};

class TagListCases : public ::testing::TestWithParam<ListCase> {};

// Lists the same tag file twice, then feeds each list to the mode that reads its form: UTF-8 with
// LF to the Linux mode, code page 437 with CR LF to the DOS mode.
TEST_P(TagListCases, ListedInUtf8AndInCodePage437) {
  const ListCase& c = GetParam();
  TempDir dir;
  // The name is fixed, as the expected warnings in the table quote it.
  dir.write("t.tag", c.tag_file);
  const RunResult utf8 = run_list(dir, {"t.tag"});
  EXPECT_EQ(utf8.exit_code, 0);
  EXPECT_EQ(utf8.output, c.utf8_list);
  EXPECT_EQ(utf8.errors, c.warnings);
  const RunResult cp437 = run_list(dir, {"--encoding=cp437", "t.tag"});
  EXPECT_EQ(cp437.exit_code, 0);
  EXPECT_EQ(cp437.output, c.cp437_list);
  EXPECT_EQ(cp437.errors, c.warnings);
  if (!c.round_trip) return;
  EXPECT_EQ(linux_mode_tag_file(dir, utf8.output), c.tag_file);
  EXPECT_EQ(dos_mode_tag_file(dir, cp437.output), c.tag_file);
}

// No name generator is given, so the tests are numbered by their place in the table; a case put in
// the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(Records, TagListCases, ::testing::ValuesIn(kListCases));

// Every byte but the four that no line holds, in records as the modes
// make them: no space at either end of a text.
std::string every_byte_tag_file() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    // Leaves 251 of the 255 values. The space is left out because at the end of a text it would
    // vanish into the padding; it is put back inside each text below.
    if (b != '\n' && b != '\r' && b != 0x1a && b != ' ') bytes += static_cast<char>(b);
  }
  std::string file;
  // 251 bytes in steps of 63 make four texts, of 63, 63, 63 and 62 bytes. The space after the
  // first byte brings them to 64 at most, which still fits a record of 65.
  for (std::size_t at = 0; at < bytes.size(); at += 63) {
    const std::string text = bytes.substr(at, 63);
    file += tag_record(text.substr(0, 1) + " " + text.substr(1));
  }
  // Two limits are added: a record with no padding at all, and one of nothing but padding. The
  // full one is 65 bytes in code page 437 but 195 in UTF-8, so a mode that measured the line in
  // UTF-8 bytes would cut it.
  return file + tag_record(std::string(65, '\xdb')) + tag_record("");
}

// The Linux mode must give the same records whether it finds out that the list is UTF-8 or is told
// so. Told cp437, it must also accept the CR LF line ends of that list.
TEST(TagListRoundTrip, EveryByteTheModesCanMakeComesBackThroughEitherMode) {
  TempDir dir;
  const std::string tag_file = every_byte_tag_file();
  dir.write("t.tag", tag_file);
  const RunResult utf8 = run_list(dir, {"t.tag"});
  ASSERT_EQ(utf8.exit_code, 0);
  EXPECT_EQ(utf8.errors, "");
  EXPECT_EQ(linux_mode_tag_file(dir, utf8.output), tag_file);
  EXPECT_EQ(linux_mode_tag_file(dir, utf8.output, {"--encoding=utf-8"}), tag_file);
  const RunResult cp437 = run_list(dir, {"--encoding=cp437", "t.tag"});
  ASSERT_EQ(cp437.exit_code, 0);
  EXPECT_EQ(dos_mode_tag_file(dir, cp437.output), tag_file);
  EXPECT_EQ(linux_mode_tag_file(dir, cp437.output, {"--encoding=cp437"}), tag_file);
}

// The 3000 records take 195000 bytes, far more than a usual read buffer, and 65 does not divide a
// power of two: a read of 4096 bytes, for example, ends one byte into the 64th record. The \xb0
// becomes three bytes in UTF-8.
TEST(TagListRoundTrip, RecordsThatReadsCutComeBackWhole) {
  TempDir dir;
  std::string tag_file;
  for (std::size_t i = 0; i < 3000; ++i) {
    // The longest text has 63 bytes, as with i = 1049: 8 for "tagline ", 4 digits, a space, the
    // \xb0 and 49 times x. No record is cut, and the varied lengths move the line ends about in
    // the output.
    tag_file += tag_record("tagline " + std::to_string(i) + " \xb0" + std::string(i % 50, 'x'));
  }
  dir.write("t.tag", tag_file);
  const RunResult named = run_list(dir, {"t.tag"});
  EXPECT_EQ(linux_mode_tag_file(dir, named.output), tag_file);
  RunOptions piped;
  piped.standard_input = tag_file;
  EXPECT_EQ(run_list(dir, {"-"}, piped).output, named.output);
}

TEST(TagListRoundTrip, TheShippedListsTagFiles) {
  TempDir dir;
  fs::copy_file(fs::path(DIRARAD_SOURCE_DIR) / "examples/linux taglines.txt", dir / "l.txt");
  fs::copy_file(fs::path(DIRARAD_SOURCE_DIR) / "examples/TAGLINES.TXT", dir / "TAGLINES.TXT");
  ASSERT_EQ(run_in(dir, {"--linux", "-o", "linux.tag", "l.txt"}).exit_code, 0);
  ASSERT_EQ(run_in(dir, {"TAGLINES.TXT"}).exit_code, 0);
  // Has to come before the loop, where dos_mode_tag_file makes a VARO.TAG of its own.
  fs::rename(dir / "VARO.TAG", dir / "dos.tag");
  for (const std::string name : {"linux.tag", "dos.tag"}) {
    SCOPED_TRACE(name);
    const std::string tag_file = dir.read(name);
    // More than one record is required, since an empty tag file would pass the comparisons below
    // without testing anything.
    ASSERT_GT(tag_file.size(), 65u);
    const RunResult utf8 = run_list(dir, {name});
    EXPECT_EQ(utf8.errors, "");
    EXPECT_EQ(linux_mode_tag_file(dir, utf8.output), tag_file);
    EXPECT_EQ(dos_mode_tag_file(dir, run_list(dir, {"--encoding=cp437", name}).output), tag_file);
  }
}

// The DOS mode ends a tagline at CR LF, so the lone LF stays inside the first record. Listed as it
// is, it would split one record into two lines; as '?' the line count still matches the records.
TEST(TagListRoundTrip, ARecordTheDosModeMadeOfABareLineFeedIsToldNotLost) {
  TempDir dir;
  dir.write("L.TXT", "a\nb\r\nplain\r\n");
  ASSERT_EQ(run_in(dir, {"L.TXT"}).exit_code, 0);
  ASSERT_EQ(dir.read("VARO.TAG"), records({"a\nb", "plain"}));
  // With no file named, the list is made from VARO.TAG, which is also the name the warning shows.
  const RunResult run = run_list(dir, {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "a?b\nplain\n");
  EXPECT_EQ(run.errors, "dirarad: VARO.TAG:1: byte 10 cannot stand in a list line\n");
}

// Code page 437's 82, 15 and 14 are é, § and ¶, which latin1 spells e9, a7 and b6. It has no shade
// block for b0, so record 2 gets '?' and a warning, yet the exit status stays 0. Only the first
// line is sent back, as the second has lost its glyph.
TEST(TagListOtherSet, WhatTheSetLacksIsAQuestionMarkAndTheRestComesBack) {
  TempDir dir;
  dir.write("t.tag", records({"caf\x82 \x15\x14", "\xb0 box"}));
  const RunResult run = run_list(dir, {"--encoding=latin1", "t.tag"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "caf\xe9 \xa7\xb6\n? box\n");
  EXPECT_EQ(run.errors, "dirarad: t.tag:2: a character became '?': latin1 has no spelling of it\n");
  EXPECT_EQ(linux_mode_tag_file(dir, "caf\xe9 \xa7\xb6\n", {"--encoding=latin1"}),
            records({"caf\x82 \x15\x14"}));
}

// The old list has 13 bytes and the new one 8, so writing over the file without shortening it
// would leave a visible tail.
TEST(TagListOutput, DashOReplacesTheFileWithTheList) {
  TempDir dir;
  dir.write("t.tag", records({"one", "two"}));
  dir.write("list.txt", "the old list\n");
  const RunResult run = run_list(dir, {"-o", "list.txt", "t.tag"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.read("list.txt"), "one\ntwo\n");
  // Also shows that the run leaves no working file beside the list. In the second run below, "-"
  // after -o means standard output.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"list.txt", "t.tag"}));
  const RunResult dash = run_list(dir, {"-o", "-", "t.tag"});
  EXPECT_EQ(dash.exit_code, 0);
  EXPECT_EQ(dash.output, "one\ntwo\n");
}

TEST(TagListOutput, AFileThatIsNotWholeRecordsReplacesNothing) {
  TempDir dir;
  dir.write("t.tag", records({"one"}));
  dir.write("tags.txt", "a tagline list\ngiven by mistake\n");
  dir.write("list.txt", "the old list\n");
  const RunResult run = run_list(dir, {"-o", "list.txt", "t.tag", "tags.txt", "t.tag"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "dirarad: tags.txt: not a tag file (32 bytes, not a multiple of 65)\n");
  EXPECT_EQ(dir.read("list.txt"), "the old list\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"list.txt", "t.tag", "tags.txt"}));
  // Standard input's size is known only at its end.
  RunOptions input;
  // 65 bytes and one more give the 66 in the message.
  input.standard_input = records({"one"}) + "x";
  const RunResult piped = run_list(dir, {"-o", "list.txt", "-"}, input);
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.errors, "dirarad: -: not a tag file (66 bytes, not a multiple of 65)\n");
  EXPECT_EQ(dir.read("list.txt"), "the old list\n");
}

// The output is recognised by which file it is, not by name or content: "link" leads to t.tag, and
// the message names t.tag although a.tag holds the same bytes.
TEST(TagListOutput, AnOutputThatIsOneOfTheTagFilesIsRefused) {
  TempDir dir;
  const std::string tag_file = records({"one"});
  dir.write("a.tag", tag_file);
  dir.write("t.tag", tag_file);
  fs::create_symlink("t.tag", dir / "link");
  const RunResult named = run_list(dir, {"-o", "link", "a.tag", "t.tag"});
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(named.errors, "dirarad: t.tag: input file is output file\n");
  // Appended to its own tag file, the list would never end.
  RunOptions appended;
  // No -o is given here: standard output itself is already open on the tag file, so the check has
  // to cover an output the program did not open.
  appended.standard_output_file = dir / "t.tag";
  appended.append_standard_output = true;
  const RunResult own = run_list(dir, {"t.tag"}, appended);
  EXPECT_EQ(own.exit_code, 1);
  EXPECT_EQ(own.errors, "dirarad: t.tag: input file is output file\n");
  EXPECT_EQ(dir.read("t.tag"), tag_file);
}

// A reader that stops early, as head does, is no news to the user: the exit status tells of the
// cut list and standard error stays empty.
TEST(TagListOutput, AClosedPipeEndsTheRunWithoutAMessage) {
  TempDir dir;
  dir.write("t.tag", records({"one"}));
  RunOptions closed;
  closed.standard_output_to_closed_pipe = true;
  const RunResult run = run_list(dir, {"t.tag"}, closed);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "");
}

// Record numbers start again at 1 for each input. Standard input named a second time is already at
// its end, so it adds no lines but still gets its count of 0.
TEST(TagListInputs, SeveralFilesAndStandardInputEachCountTheirOwnRecords) {
  TempDir dir;
  dir.write("a.tag", records({"a1", "a\r2"}));
  dir.write("b.tag", records({"b1"}));
  RunOptions input;
  input.standard_input = records({"in1", "in\r2"});
  const RunResult run = run_list(dir, {"-v", "a.tag", "-", "b.tag", "-"}, input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "a1\na?2\nin1\nin?2\nb1\n");
  // The counts follow all the warnings, in the order of the arguments. Warnings call standard
  // input "-", the counts spell it out.
  EXPECT_EQ(run.errors,
            "dirarad: a.tag:2: byte 13 cannot stand in a list line\n"
            "dirarad: -:2: byte 13 cannot stand in a list line\n"
            "dirarad: 2 records listed from a.tag\n"
            "dirarad: 2 records listed from standard input\n"
            "dirarad: 1 records listed from b.tag\n"
            "dirarad: 0 records listed from standard input\n");
  // -q silences the warnings, not the counts.
  const RunResult quiet = run_list(dir, {"-qv", "a.tag"});
  // The a.tag listed here still has the byte 13 in record 2, so without -q a warning would come
  // first.
  EXPECT_EQ(quiet.errors, "dirarad: 2 records listed from a.tag\n");
}

// The order of the steps matters: varo.tag must be tried while it is alone, then VARO.TAG is added
// to show that the exact name wins over another case.
TEST(TagListInputs, TheDefaultIsTheWorkingDirectorysVaroTagByAnyCase) {
  TempDir dir;
  const RunResult none = run_list(dir, {});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.output, "");
  EXPECT_EQ(none.errors, "dirarad: VARO.TAG: No such file or directory\n");
  dir.write("varo.tag", records({"lower"}));
  EXPECT_EQ(run_list(dir, {}).output, "lower\n");
  dir.write("VARO.TAG", records({"upper"}));
  EXPECT_EQ(run_list(dir, {}).output, "upper\n");
}

// On standard output the lines of the inputs before the failure have already gone out and stay;
// compare the runs with -o above, which leave the old file untouched.
TEST(TagListInputs, AnInputThatCannotBeReadEndsTheRun) {
  TempDir dir;
  dir.write("t.tag", records({"one"}));
  fs::create_directory(dir / "d.tag");
  const RunResult run = run_list(dir, {"t.tag", "d.tag"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "one\n");
  EXPECT_EQ(run.errors, "dirarad: d.tag: Is a directory\n");
}

// Status 2 is for a command line that is refused, status 1 for a run that fails on its files.
TEST(TagListCommandLine, WhatItCannotTakeIsExitStatusTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::string wrong;
  } cases[] = {
      {{"--rumours"}, "--list reads tag files, not rumours files"},
      {{"-e", "--encoding=cp437"}, "--list reads tag files, not rumours files"},
      {{"--encoding=auto"},
       "--list writes one character set: --encoding=auto is for tagline lists"},
      {{"--encoding", "AUTO"},
       "--list writes one character set: --encoding=auto is for tagline lists"},
      {{"--encoding=no-such-set"}, "character set 'no-such-set' refused: unknown character set"},
      {{"--encoding=utf-16"},
       "character set 'utf-16' refused: bytes 0 to 127 are not ASCII in that character set"},
      {{"-x"}, "unknown option '-x'"},
  };
  TempDir dir;
  // A good default tag file is there, so the refusal can only come from the arguments, and the
  // empty output shows that nothing was listed first.
  dir.write("VARO.TAG", records({"one"}));
  for (const auto& c : cases) {
    const RunResult run = run_list(dir, c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.wrong;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "dirarad: " + c.wrong + "; see 'dirarad --linux --help'\n");
  }
}

// Bytes that would act on a terminal: an escape sequence, controls, a
// DEL, the four bytes no line holds, and glyphs above 127.
const std::string kHostile =
    records({"\x1b]2;title\x07\x1b[2J\x01\t\x7f", std::string("\0\x1a", 2), "\x15\x14\xb0\xe9"});

// The result's bytes hold standard output and standard error together, as both go to the terminal.
// The locale decides which glyphs the list may use.
testing::TerminalRunResult list_on_terminal(const TempDir& dir, std::vector<std::string> arguments,
                                            const std::string& locale) {
  testing::TerminalRunOptions options;
  options.directory = dir.path();
  options.locale = locale;
  arguments.insert(arguments.begin(), "--list");
  return testing::run_on_terminal(arguments, options);
}

// In a file or pipe the control bytes go out as they are, as the table above expects; on a
// terminal each is drawn as its code page 437 glyph, 1b as an arrow and 07 as a bullet, and only
// the tab passes through.
TEST(TagListTerminal, NoControlButTabReachesIt) {
  TempDir dir;
  dir.write("VARO.TAG", kHostile);
  const std::string warnings = "dirarad: VARO.TAG:2: byte 0 cannot stand in a list line\r\n";
  // The terminal ends each line CR LF.
  const std::string utf8 =
      "\xe2\x86\x90]2;title\xe2\x80\xa2\xe2\x86\x90[2J\xe2\x98\xba\t\xe2\x8c\x82\r\n"
      "??\r\n"
      "\xc2\xa7\xc2\xb6\xe2\x96\x91\xce\x98\r\n";
  // The terminal is reached in three ways, and each must give the same bytes. The first element
  // names its type because a braced list alone would not tell the compiler what the loop runs
  // over.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-o", "/dev/tty"}, {"-o", "-"}}) {
    const testing::TerminalRunResult run = list_on_terminal(dir, arguments, "C.UTF-8");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.bytes, utf8 + warnings);
  }
  const testing::TerminalRunResult ascii = list_on_terminal(dir, {}, "C");
  EXPECT_EQ(ascii.exit_code, 0);
  // The C locale has ASCII only, so every glyph beyond it becomes '?'. Unlike a set named with
  // --encoding, this brings no warning of its own.
  EXPECT_EQ(ascii.bytes, "?]2;title??[2J?\t?\r\n??\r\n????\r\n" + warnings);
}

TEST(TagListTerminal, ACodePage437ListOrAnotherSetIsNotForATerminal) {
  TempDir dir;
  dir.write("VARO.TAG", kHostile);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--encoding=cp437"},
                                                    {"--encoding=latin1"},
                                                    {"--encoding=cp437", "-o", "/dev/tty"}}) {
    const testing::TerminalRunResult run = list_on_terminal(dir, arguments, "C.UTF-8");
    EXPECT_EQ(run.exit_code, 2);
    // The word "title" is in the first record, so its absence shows that no part of the list was
    // written before the refusal.
    EXPECT_EQ(run.bytes.find("title"), std::string::npos);
    EXPECT_NE(run.bytes.find("is not for a terminal; see 'dirarad --linux --help'"),
              std::string::npos)
        << run.bytes;
  }
}

}  // namespace
}  // namespace dirarad
