// The gathered writes against writing record by record: under a file-size
// limit that strikes anywhere, the tag file and standard output come out
// byte for byte as the build that writes every record through leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/process.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

namespace dirarad {
namespace {

using testing::run_dirarad;
using testing::RunOptions;
using testing::TempDir;

struct Outcome {
  std::string output;
  std::string tag_file;
  int exit_code;
};

Outcome convert(const std::string& list, std::optional<long> limit, bool write_through,
                const std::vector<std::string>& host_faults = {}) {
  TempDir dir;
  dir.write("TAGS.TXT", list);
  RunOptions options;
  options.directory = dir.path();
  options.file_size_limit = limit;
  options.write_through = write_through;
  if (!host_faults.empty()) {
    options.environment = host_faults;
    options.environment.push_back("LD_PRELOAD=" + testing::host_fault_shim().string());
    // The sanitizers' runtime would want to come first.
    options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  const auto result = run_dirarad({"tags.txt"}, options);
  return {result.output, dir.exists("VARO.TAG") ? dir.read("VARO.TAG") : "", result.exit_code};
}

void expect_same(const std::string& list, std::optional<long> limit,
                 const std::vector<std::string>& host_faults = {}) {
  std::string trace = "file-size limit " + (limit ? std::to_string(*limit) : "none");
  for (const std::string& fault : host_faults) trace += " " + fault;
  SCOPED_TRACE(trace);
  const Outcome gathered = convert(list, limit, false, host_faults);
  const Outcome through = convert(list, limit, true, host_faults);
  EXPECT_EQ(gathered.exit_code, 0);
  EXPECT_EQ(gathered.tag_file.size(), through.tag_file.size());
  EXPECT_TRUE(gathered.tag_file == through.tag_file);
  EXPECT_EQ(gathered.output.size(), through.output.size());
  EXPECT_TRUE(gathered.output == through.output)
      << "gathered ends: "
      << gathered.output.substr(gathered.output.size() -
                                std::min<std::size_t>(120, gathered.output.size()))
      << "\nthrough ends: "
      << through.output.substr(through.output.size() -
                               std::min<std::size_t>(120, through.output.size()));
}

std::string list_of(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) list += "  tagline " + std::to_string(i) + " of the replay\r\n";
  return list;
}

TEST(Replay, EveryLimitAroundTheFirstRecords) {
  const std::string list = list_of(5);
  for (long limit = 0; limit <= 3 * 65 + 1; ++limit) expect_same(list, limit);
}

TEST(Replay, MidRecordAndOnARecordBoundaryAfterThousandsOfRecords) {
  const std::string list = list_of(6000);
  for (const long limit : {65L * 3000, 65L * 3000 + 1, 65L * 4321 + 33, 65L * 5999 + 64}) {
    expect_same(list, limit);
  }
}

// Beyond what the console gathers at once: the text of many records has
// reached the host before the failing one.
TEST(Replay, BeyondTheConsoleBuffer) {
  const std::string list = list_of(40000);
  for (const long limit : {65L * 20000 + 7, 65L * 33333, 65L * 39999 + 40}) {
    expect_same(list, limit);
  }
}

// Hosts that refuse a large write or read whole where the small ones it
// stands for would have gone through, hosts that come up short or fail
// with an error mid-file, and one that asks to be waited for.
TEST(Replay, HostsThatFailALargeTransferWhole) {
  const std::string list = list_of(8000);
  const std::string file = "SHIM_FILE=/VARO.TAG";
  for (const char* errno_setting :
       {"SHIM_WRITE_ERRNO=0", "SHIM_WRITE_ERRNO=28", "SHIM_WRITE_ERRNO=5"}) {
    for (const char* wholesale : {"SHIM_WRITE_WHOLESALE=0", "SHIM_WRITE_WHOLESALE=1"}) {
      expect_same(list, std::nullopt,
                  {file, "SHIM_WRITE_FAIL_AT=100000", errno_setting, wholesale});
    }
  }
  expect_same(list, std::nullopt, {file, "SHIM_WRITE_EAGAIN=1"});
  for (const char* wholesale : {"SHIM_READ_WHOLESALE=0", "SHIM_READ_WHOLESALE=1"}) {
    expect_same(list, std::nullopt, {"SHIM_FILE=/TAGS.TXT", "SHIM_READ_FAIL_AT=100000", wholesale});
  }
}

// A real file system that is nearly full: ext4 turns large writes away
// before small ones. Needs root and loop devices; skipped without them.
TEST(Replay, ANearlyFullExt4) {
  if (!testing::can_mount_file_systems() || !std::filesystem::exists("/sbin/mkfs.ext4")) {
    GTEST_SKIP() << "needs root, a mount namespace and mkfs.ext4";
  }
  const std::string list = list_of(250000);
  constexpr int kNoLoopDevice = 77;
  Outcome outcomes[2];
  for (const bool write_through : {false, true}) {
    TempDir dir;
    dir.write("TAGS.TXT", list);
    const std::string image = (dir / "disk.img").string();
    const std::string mounted = (dir / "disk").string();
    RunOptions options;
    options.directory = dir.path();
    options.write_through = write_through;
    options.wrapper = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                       "dd if=/dev/zero of=" + image +
                           " bs=1M count=16 status=none && "
                           "/sbin/mkfs.ext4 -q -F " +
                           image + " && mkdir " + mounted +
                           " && "
                           "mount -o loop " +
                           image + " " + mounted +
                           " || exit 77; "
                           "cd " +
                           mounted + " && exec \"$0\" \"$@\""};
    const auto result = run_dirarad({(dir / "TAGS.TXT").string()}, options);
    if (result.exit_code == kNoLoopDevice) GTEST_SKIP() << "no loop device to mount";
    outcomes[write_through ? 1 : 0] = {result.output, "", result.exit_code};
  }
  EXPECT_EQ(outcomes[0].exit_code, 0);
  EXPECT_EQ(outcomes[0].output.size(), outcomes[1].output.size());
  EXPECT_TRUE(outcomes[0].output == outcomes[1].output)
      << "gathered ends: " << outcomes[0].output.substr(outcomes[0].output.size() - 150)
      << "\nthrough ends: " << outcomes[1].output.substr(outcomes[1].output.size() - 150);
  EXPECT_NE(outcomes[0].output.find("Disk full"), std::string::npos);
}

TEST(Replay, NoLimitGivesTheSameFiles) {
  const std::string list = list_of(20000);
  const Outcome gathered = convert(list, std::nullopt, false);
  const Outcome through = convert(list, std::nullopt, true);
  EXPECT_TRUE(gathered.tag_file == through.tag_file);
  EXPECT_TRUE(gathered.output == through.output);
  EXPECT_EQ(gathered.tag_file.size(), 20000u * 65);
}

// --- At a terminal ------------------------------------------------------------

// What a run at a terminal leaves: the screen at its end (the report and
// the closing prompt, whose key the terminal presses), read as cells from
// the bytes the terminal received.
struct ScreenOutcome {
  std::vector<std::string> rows;
  std::pair<int, int> cursor;
  bool cursor_visible;
  std::vector<std::string> unknown;
  std::string tag_file;
  int exit_code;
};

ScreenOutcome convert_at_a_terminal(const std::string& list, std::optional<long> limit,
                                    bool write_through) {
  TempDir dir;
  dir.write("TAGS.TXT", list);
  testing::TerminalRunOptions options;
  options.directory = dir.path();
  options.file_size_limit = limit;
  options.write_through = write_through;
  const auto result = testing::run_on_terminal({"tags.txt"}, options);
  testing::TerminalScreen screen(options.columns, options.rows);
  screen.feed(result.bytes);
  return {screen.rows(),
          screen.cursor(),
          screen.cursor_visible(),
          screen.unknown(),
          dir.exists("VARO.TAG") ? dir.read("VARO.TAG") : "",
          result.exit_code};
}

std::string screen_text(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "|\n";
  return text;
}

void expect_same_screen(const std::string& list, std::optional<long> limit) {
  SCOPED_TRACE("file-size limit " + (limit ? std::to_string(*limit) : "none"));
  const ScreenOutcome gathered = convert_at_a_terminal(list, limit, false);
  const ScreenOutcome through = convert_at_a_terminal(list, limit, true);
  EXPECT_EQ(gathered.exit_code, 0);
  EXPECT_TRUE(gathered.unknown.empty());
  EXPECT_EQ(screen_text(gathered.rows), screen_text(through.rows));
  EXPECT_EQ(gathered.cursor, through.cursor);
  EXPECT_TRUE(gathered.cursor_visible);
  EXPECT_EQ(through.cursor_visible, gathered.cursor_visible);
  EXPECT_EQ(gathered.tag_file.size(), through.tag_file.size());
  EXPECT_TRUE(gathered.tag_file == through.tag_file);
  if (limit && *limit < static_cast<long>(through.tag_file.size() + 65)) {
    EXPECT_NE(screen_text(gathered.rows).find("Disk full"), std::string::npos);
  }
}

// The limit strikes on the first screen, while the lines still go down it,
// at its foot, once it scrolls, and after the terminal has been shown many
// gathers' worth: the screen at the closing prompt, the cursor and the tag
// file are those of the build that writes every record through.
TEST(Replay, AtATerminalTheScreenIsTheOneWritingThroughShows) {
  const std::string list = list_of(6000);
  for (const long limit : {0L, 1L, 64L, 65L, 65L * 3 + 1, 65L * 20, 65L * 23 + 7, 65L * 24,
                           65L * 40 + 64, 65L * 3000 + 33, 65L * 5999 + 1}) {
    expect_same_screen(list, limit);
  }
  expect_same_screen(list, std::nullopt);
}

}  // namespace
}  // namespace dirarad
