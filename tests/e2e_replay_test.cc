// The gathered writes against writing record by record: under a file-size
// limit that strikes anywhere, the tag file and standard output come out
// byte for byte as the build that writes every record through leaves them.
#include <gtest/gtest.h>

#include <string>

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

Outcome convert(const std::string& list, std::optional<long> limit, bool write_through) {
  TempDir dir;
  dir.write("TAGS.TXT", list);
  RunOptions options;
  options.directory = dir.path();
  options.file_size_limit = limit;
  options.write_through = write_through;
  const auto result = run_dirarad({"tags.txt"}, options);
  return {result.output, dir.exists("VARO.TAG") ? dir.read("VARO.TAG") : "", result.exit_code};
}

void expect_same(const std::string& list, long limit) {
  SCOPED_TRACE("file-size limit " + std::to_string(limit));
  const Outcome gathered = convert(list, limit, false);
  const Outcome through = convert(list, limit, true);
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
