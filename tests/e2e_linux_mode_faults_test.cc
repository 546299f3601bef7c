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
