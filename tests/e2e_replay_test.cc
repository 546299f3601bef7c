// The gathered writes against writing record by record: under a file-size
// limit that strikes anywhere, the tag file and standard output come out
// byte for byte as the build that writes every record through leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "testing/process.h"

namespace dirarad {
namespace {

using testing::RunOptions;
using testing::TempDir;
using testing::run_dirarad;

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
      << "gathered ends: " << gathered.output.substr(gathered.output.size() - std::min<std::size_t>(120, gathered.output.size()))
      << "\nthrough ends: " << through.output.substr(through.output.size() - std::min<std::size_t>(120, through.output.size()));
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
  for (const char* errno_setting : {"SHIM_WRITE_ERRNO=0", "SHIM_WRITE_ERRNO=28", "SHIM_WRITE_ERRNO=5"}) {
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
                       "dd if=/dev/zero of=" + image + " bs=1M count=16 status=none && "
                       "/sbin/mkfs.ext4 -q -F " + image + " && mkdir " + mounted + " && "
                       "mount -o loop " + image + " " + mounted + " || exit 77; "
                       "cd " + mounted + " && exec \"$0\" \"$@\""};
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

}  // namespace
}  // namespace dirarad
