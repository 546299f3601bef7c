// A run whose child cannot be set up fails the test with the step that
// failed; it never runs the program with what it could not set up (the
// test's own standard input, say) or passes for a run that failed.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace dirarad {
namespace {

using testing::RunOptions;
using testing::TempDir;

struct LaunchCase {
  const char* title;
  void (*set)(RunOptions& options, const TempDir& dir);
  const char* step;  // as the failure names it
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.title; }

class ChildLaunchTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(ChildLaunchTest, AStepThatFailsIsTheTestsFailure) {
  const LaunchCase& c = GetParam();
  TempDir dir;
  dir.write("tags.txt", "one\r\n");
  RunOptions options = testing::run_in(dir);
  c.set(options, dir);
  try {
    testing::run_dirarad({"tags.txt"}, options);
    ADD_FAILURE() << "the run went on";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find(c.step), std::string::npos) << failure.what();
  }
  EXPECT_FALSE(dir.exists("VARO.TAG"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ChildLaunchTest,
    ::testing::Values(
        LaunchCase{"standard_input_file_missing",
                   [](RunOptions& o, const TempDir& d) { o.standard_input_file = d / "missing"; },
                   "open the file for standard input: No such file or directory"},
        LaunchCase{
            "standard_output_file_in_a_missing_directory",
            [](RunOptions& o, const TempDir& d) { o.standard_output_file = d / "missing" / "out"; },
            "open the file for standard output: No such file or directory"},
        LaunchCase{"working_directory_missing",
                   [](RunOptions& o, const TempDir& d) { o.directory = d / "missing"; },
                   "enter the working directory: No such file or directory"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
