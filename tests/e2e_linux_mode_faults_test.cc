// The Linux mode under hostile runs, as a real process: closed standard
// descriptors, outputs and inputs named through descriptors, terminals
// however named, FIFOs, links planted in a sticky directory, command-line
// text that holds controls, and limits on descriptors and memory. Each run
// either succeeds with the right bytes or fails with its one message, the
// old tag file as it was and no new file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/address_space_sweep.h"
#include "testing/descriptor_run.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/terminal_run.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::Descriptor;
using testing::DescriptorRunResult;
using testing::DescriptorRunSetup;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

const std::string kOldTag = tag_record("Old tagline");
const std::string kList = "hello\nworld\n";
const std::string kRecords = tag_record("hello") + tag_record("world");
// Longer than the records, so that a write at its start without a cut
// leaves its end.
const std::string kNumbers = [] {
  std::string numbers;
  while (numbers.size() < 200) numbers += "0123456789";
  return numbers;
}();

constexpr Descriptor::Kind kClosed = Descriptor::Kind::kClosed;
constexpr Descriptor::Kind kFile = Descriptor::Kind::kFile;

Descriptor closed(int fd) { return {fd, kClosed, {}, 0, false}; }
Descriptor file(int fd, const char* name, int flags, bool deleted = false) {
  return {fd, kFile, name, flags, deleted};
}

// The files of a run's directory before it.
const std::vector<std::string> kFixture{"VARO.TAG", "l.txt",    "log",  "numbers.txt",
                                        "out.fifo", "tags.txt", "w.txt"};

void make_fixture(const TempDir& dir) {
  dir.write("VARO.TAG", kOldTag);
  dir.write("l.txt", kList);
  dir.write("log", "a log line\n");
  dir.write("numbers.txt", kNumbers);
  dir.write("w.txt", std::string(70, 'x') + "\nshort\n");
  dir.write("tags.txt", tag_record("listed"));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0666), 0);
}

struct DescriptorCase {
  const char* title;
  std::vector<std::string> arguments;
  std::vector<Descriptor> descriptors;
  int exit_code;
  std::string errors;
  std::string tag_file = kOldTag;
  // What some descriptors received: a pipe's bytes, a file's when the run
  // had ended.
  std::map<int, std::string> received = {};
};

std::ostream& operator<<(std::ostream& out, const DescriptorCase& c) { return out << c.title; }

const DescriptorCase kDescriptorCases[] = {
    // No new file takes a closed standard descriptor's number.
    {"standard input closed, read as the list",
     {"--linux"},
     {closed(0)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"/dev/stdin of a closed standard input",
     {"--linux", "/dev/stdin"},
     {closed(0)},
     1,
     "dirarad: /dev/stdin: Bad file descriptor\n"},
    {"standard error closed: the warnings are lost, not recorded",
     {"--linux", "-v", "w.txt"},
     {closed(2)},
     0,
     "",
     tag_record("short")},
    {"-o - to a closed standard output",
     {"--linux", "-o", "-", "l.txt"},
     {closed(1)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"/dev/stdout of a closed standard output",
     {"--linux", "-o", "/dev/stdout", "l.txt"},
     {closed(1)},
     1,
     "dirarad: /dev/stdout: Bad file descriptor\n"},
    {"--list to a closed standard output",
     {"--list", "tags.txt"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"--list of a closed standard input",
     {"--list", "-"},
     {closed(0)},
     1,
     "dirarad: -: Bad file descriptor\n"},
    {"--linux --version to a closed standard output",
     {"--linux", "--version"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"--linux --help to a closed standard output",
     {"--linux", "--help"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    {"the front door's --version to a closed standard output",
     {"--version"},
     {closed(1)},
     1,
     "dirarad: write error: Bad file descriptor\n"},
    // A descriptor link of the run is the descriptor: written at its
    // offset, never cut, never followed as text.
    {"/dev/stdout a pipe",
     {"--linux", "-o", "/dev/stdout", "l.txt"},
     {},
     0,
     "",
     kOldTag,
     {{1, kRecords}}},
    {"/dev/stdout appending to a log",
     {"--linux", "-o", "/dev/stdout", "l.txt"},
     {file(1, "log", O_WRONLY | O_APPEND)},
     0,
     "",
     kOldTag,
     {{1, "a log line\n" + kRecords}}},
    {"/proc/self/fd/1 at its offset, not cut",
     {"--linux", "-o", "/proc/self/fd/1", "l.txt"},
     {file(1, "numbers.txt", O_WRONLY)},
     0,
     "",
     kOldTag,
     {{1, kRecords + kNumbers.substr(kRecords.size())}}},
    {"/dev/fd/3 of a deleted file",
     {"--linux", "-o", "/dev/fd/3", "l.txt"},
     {file(3, "gone.tag", O_RDWR | O_CREAT, true)},
     0,
     "",
     kOldTag,
     {{3, kRecords}}},
    {"--list -o /dev/stdout a pipe",
     {"--list", "-o", "/dev/stdout", "tags.txt"},
     {},
     0,
     "",
     kOldTag,
     {{1, "listed\n"}}},
    // The run's own files take numbers that were free at its start.
    {"an output /dev/fd/3 not open at the start",
     {"--linux", "-o", "/dev/fd/3", "l.txt"},
     {},
     1,
     "dirarad: /dev/fd/3: No such file or directory\n"},
    {"an input /dev/fd/3 not open at the start",
     {"--linux", "/dev/fd/3"},
     {},
     1,
     "dirarad: /dev/fd/3: No such file or directory\n"},
    {"/dev/stdin and - are one stream",
     {"--linux", "-", "/dev/stdin"},
     {file(0, "l.txt", O_RDONLY)},
     0,
     "",
     kRecords},
    // Every output that is one of the inputs is refused.
    {"/dev/stdout appending to the list",
     {"--linux", "-o", "/dev/stdout", "l.txt"},
     {file(1, "l.txt", O_WRONLY | O_APPEND)},
     1,
     "dirarad: l.txt: input file is output file\n",
     kOldTag,
     {{1, kList}}},
    {"-o - appending to the list",
     {"--linux", "-o", "-", "l.txt"},
     {file(1, "l.txt", O_WRONLY | O_APPEND)},
     1,
     "dirarad: l.txt: input file is output file\n",
     kOldTag,
     {{1, kList}}},
    {"a FIFO that is also an input",
     {"--linux", "-o", "out.fifo", "out.fifo"},
     {},
     1,
     "dirarad: out.fifo: input file is output file\n"},
    // Opened before any input is read, never waiting.
    {"a FIFO without a reader",
     {"--linux", "-o", "out.fifo", "l.txt"},
     {},
     1,
     "dirarad: out.fifo: No such device or address\n"},
};

class DescriptorsTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorsTest, EachRunSucceedsOrFailsWithItsMessageAndLosesNothing) {
  const DescriptorCase& c = GetParam();
  TempDir dir;
  make_fixture(dir);
  DescriptorRunSetup setup;
  setup.directory = dir.path();
  setup.descriptors = c.descriptors;
  const DescriptorRunResult run = testing::run_with_descriptors(c.arguments, setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(dir.read("VARO.TAG"), c.tag_file);
  EXPECT_EQ(dir.read("l.txt"), kList);
  for (const auto& [fd, bytes] : c.received) {
    const auto got = run.received.find(fd);
    EXPECT_EQ(got == run.received.end() ? "(nothing)" : got->second, bytes) << "descriptor " << fd;
  }
  // No new file, and no file named for a descriptor link's text.
  EXPECT_EQ(dir.entries(), kFixture);
}

INSTANTIATE_TEST_SUITE_P(Table, DescriptorsTest, ::testing::ValuesIn(kDescriptorCases));

// A tag-file output that is a terminal, however it is named, is refused
// before any input is read: no record reaches it.
TEST(LinuxModeTerminalOutput, IsRefusedHoweverItIsNamed) {
  for (const std::vector<std::string>& output :
       {std::vector<std::string>{"-o", "/dev/tty"}, {"-o", "/dev/stdout"}, {"-o", "link"}, {}}) {
    SCOPED_TRACE(output.empty() ? "VARO.TAG a link to the terminal" : output.back());
    TempDir dir;
    dir.write("l.txt", "hello\x1b]0;title\x07\n");
    fs::create_symlink("/dev/tty", dir / "link");
    if (output.empty()) fs::create_symlink("/dev/tty", dir / "VARO.TAG");
    std::vector<std::string> arguments{"--linux"};
    arguments.insert(arguments.end(), output.begin(), output.end());
    arguments.emplace_back("l.txt");
    testing::TerminalRunOptions options;
    options.directory = dir.path();
    const testing::TerminalRunResult run = testing::run_on_terminal(arguments, options);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.bytes.find("is a terminal: records are not for a terminal; see 'dirarad "
                             "--linux --help'"),
              std::string::npos)
        << run.bytes;
    EXPECT_EQ(run.bytes.find("hello"), std::string::npos);
    EXPECT_EQ(run.bytes.find("\x1b]"), std::string::npos);
  }
}

// Text of the command line that a message quotes is escaped as a name is.
TEST(LinuxModeCommandLine, QuotedTextBringsNoControl) {
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"--linux", "--x\x1b]0;T\x07"}, "dirarad: unknown option '--x\\x1B]0;T\\x07'"},
      {{"--linux", "-\x1b"}, "dirarad: unknown option '-\\x1B'"},
      {{"--linux", "--encoding=\x1b[31mx", "l.txt"},
       "dirarad: character set '\\x1B[31mx' refused: unknown character set"},
      {{"--list", "--encoding=\x1b[31mx"},
       "dirarad: character set '\\x1B[31mx' refused: unknown character set"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const RunResult run = run_dirarad(c.arguments, testing::run_in(dir));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, c.errors + "; see 'dirarad --linux --help'\n");
  }
}

// A link planted in a sticky directory that others may write is not
// followed, as the kernel refuses it with fs.protected_symlinks on: the
// victim's file is not replaced. The run is the victim's, an unprivileged
// user's; the link is another user's.
TEST(LinuxModePlantedLinks, AreRefusedOnEveryPartOfThePath) {
  const auto victim = testing::unprivileged_user();
  if (!victim || geteuid() != 0) GTEST_SKIP() << "no other users to plant and follow links";
  const uid_t planter = 12345;
  const struct {
    const char* title;
    std::vector<std::string> arguments;  // in the sticky directory
    mode_t directory_mode;
    std::optional<uid_t> link_owner;  // the victim's when none
    bool refused;
    std::string errors;
  } cases[] = {
      {"the output",
       {"--linux", "l.txt", "-o", "link"},
       01777,
       planter,
       true,
       "dirarad: link: Permission denied\n"},
      {"a directory on the output's way",
       {"--linux", "l.txt", "-o", "dirlink/victim.tag"},
       01777,
       planter,
       true,
       "dirarad: dirlink/victim.tag: Permission denied\n"},
      {"--list's output",
       {"--list", "-o", "link", "tags.txt"},
       01777,
       planter,
       true,
       "dirarad: link: Permission denied\n"},
      {"an input",
       {"--linux", "-o", "out.tag", "inlink"},
       01777,
       planter,
       true,
       "dirarad: inlink: Permission denied\n"},
      {"a link of the victim's own",
       {"--linux", "l.txt", "-o", "link"},
       01777,
       std::nullopt,
       false,
       ""},
      {"a link of the directory's owner", {"--linux", "l.txt", "-o", "link"}, 01777, 0, false, ""},
      {"a directory that is not sticky",
       {"--linux", "l.txt", "-o", "link"},
       0777,
       planter,
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    fs::create_directory(dir / "home");
    dir.write("home/victim.tag", kOldTag);
    dir.write("home/list.txt", "secret\n");
    dir.write("l.txt", kList);
    dir.write("tags.txt", tag_record("listed"));
    const uid_t owner = c.link_owner.value_or(*victim);
    for (const char* name : {"home", "home/victim.tag", "home/list.txt"}) {
      ASSERT_EQ(lchown((dir / name).c_str(), *victim, static_cast<gid_t>(-1)), 0);
    }
    fs::create_symlink("home/victim.tag", dir / "link");
    fs::create_symlink("home", dir / "dirlink");
    fs::create_symlink("home/list.txt", dir / "inlink");
    for (const char* name : {"link", "dirlink", "inlink"}) {
      ASSERT_EQ(lchown((dir / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    fs::permissions(dir.path(), static_cast<fs::perms>(c.directory_mode));
    RunOptions options = testing::run_in(dir);
    options.user = victim;
    const RunResult run = run_dirarad(c.arguments, options);
    EXPECT_EQ(run.exit_code, c.refused ? 1 : 0);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(dir.read("home/victim.tag"), c.refused ? kOldTag : kRecords);
    EXPECT_FALSE(dir.exists("out.tag") && c.refused);
  }
}

// Where the owner of the old file cannot be kept, its group still is, for
// a user who may set it: here the user's own group, in a directory whose
// set-group-ID bit would give the new file the directory's group.
TEST(LinuxModeOutputOwner, TheGroupIsKeptWhenTheOwnerCannotBe) {
  const auto user = testing::unprivileged_user();
  if (!user || geteuid() != 0) GTEST_SKIP() << "no other user to run as";
  const passwd* account = getpwuid(*user);
  const gid_t group = account != nullptr ? account->pw_gid : *user;
  const gid_t directory_group = 23456;
  ASSERT_NE(group, directory_group);
  TempDir dir;
  dir.write("l.txt", kList);
  dir.write("VARO.TAG", kOldTag);
  ASSERT_EQ(chown((dir / "VARO.TAG").c_str(), 0, group), 0);
  fs::permissions(dir / "VARO.TAG", static_cast<fs::perms>(0664));
  ASSERT_EQ(chown(dir.path().c_str(), 0, directory_group), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 02777), 0);
  RunOptions options = testing::run_in(dir);
  options.user = user;
  const RunResult run = run_dirarad({"--linux", "l.txt"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  struct stat status;
  ASSERT_EQ(stat((dir / "VARO.TAG").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, *user);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(dir.read("VARO.TAG"), kRecords);
}

// A host with few descriptors left: every limit gives the records,
// spelled by the transliteration, or a failure with its message and the
// old tag file (or, below what the loader needs, a program that never
// started); never a '?' for a character that has a spelling.
TEST(LinuxModeDescriptorLimit, EveryLimitGivesTheRecordsOrAFailure) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "a sanitizer's checks of memory take descriptors of their own (a pipe)";
#endif
  TempDir dir;
  dir.write("l.txt", "5 \xe2\x82\xac\xe2\x80\xa6\n");
  const std::string records = tag_record("5 EUR...");
  bool failed = false;
  for (long limit = 3; limit <= 16; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    dir.write("VARO.TAG", kOldTag);
    DescriptorRunSetup setup;
    setup.directory = dir.path();
    setup.descriptor_limit = limit;
    const DescriptorRunResult run = testing::run_with_descriptors({"--linux", "l.txt"}, setup);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"VARO.TAG", "l.txt"}));
    if (run.exit_code == 0) {
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(dir.read("VARO.TAG"), records);
      continue;
    }
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
    if (run.exit_code == 127) continue;
    failed = true;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(std::regex_match(run.errors, std::regex("dirarad: [^\n]*: Too many open files\n|"
                                                        "dirarad: character conversion: [^\n]*\n")))
        << run.errors;
  }
  EXPECT_TRUE(failed) << "no limit was low enough to fail";
}

struct MemoryCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string input;  // l.txt
  std::string tag;    // VARO.TAG after a whole run
  std::string output = "";
};

std::ostream& operator<<(std::ostream& out, const MemoryCase& c) { return out << c.title; }

class LinuxModeAddressSpaceTest : public ::testing::TestWithParam<MemoryCase> {};

// Every limit gives a whole run, "memory exhausted" that left the old tag
// file byte for byte and no new file, or a program that never started; no
// limit aborts it.
TEST_P(LinuxModeAddressSpaceTest, EveryLimitGivesAWholeRunOrMemoryExhausted) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here";
#endif
  const MemoryCase& c = GetParam();
  TempDir dir;
  dir.write("l.txt", c.input);
  const auto run_under = [&](long limit) {
    dir.write("VARO.TAG", kOldTag);
    RunOptions options = testing::run_in(dir);
    options.address_space_limit = limit;
    const RunResult run = run_dirarad(c.arguments, options);
    const std::string tag = dir.read("VARO.TAG");
    const bool no_new_file = dir.entries() == std::vector<std::string>{"VARO.TAG", "l.txt"};
    if (run.exit_code == 0 && run.errors.empty() && run.output == c.output && tag == c.tag &&
        no_new_file) {
      return testing::Outcome::kWhole;
    }
    if (run.exit_code == 1 && run.errors == "dirarad: memory exhausted\n" && tag == kOldTag &&
        run.output.empty() && no_new_file) {
      return testing::Outcome::kOutOfMemory;
    }
    if (run.exit_code == 127 && run.output.empty() && tag == kOldTag && no_new_file) {
      return testing::Outcome::kNeverStarted;
    }
    ADD_FAILURE() << "limit " << limit << ": exit " << run.exit_code << ", signal " << run.signal
                  << ", output " << ::testing::PrintToString(run.output) << ", errors "
                  << ::testing::PrintToString(run.errors) << ", tag file of " << tag.size()
                  << " bytes, entries " << ::testing::PrintToString(dir.entries());
    return testing::Outcome::kOther;
  };
  const testing::SweepResult sweep = testing::sweep_address_space(run_under);
  if (sweep.other_seen) return;
  EXPECT_TRUE(sweep.out_of_memory_seen);
  EXPECT_NE(sweep.whole_from, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinuxModeAddressSpaceTest,
    ::testing::Values(MemoryCase{"a_list_with_characters_to_spell",
                                 {"--linux", "l.txt"},
                                 "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d\n",
                                 tag_record("caf\x82 \"quoted\"")},
                      MemoryCase{"a_list_in_latin1",
                                 {"--linux", "--encoding=latin1", "l.txt"},
                                 "caf\xe9\n",
                                 tag_record("caf\x82")},
                      MemoryCase{"a_tag_file_listed",
                                 {"--list", "-o", "VARO.TAG", "l.txt"},
                                 tag_record("listed"),
                                 "listed\n"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
