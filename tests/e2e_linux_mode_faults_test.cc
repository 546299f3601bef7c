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

}  // namespace
}  // namespace dirarad
