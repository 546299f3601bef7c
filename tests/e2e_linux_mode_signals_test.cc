// The Linux mode under signals, end to end: a run blocked on a FIFO input
// is sent each signal that ends it; the run ends by that signal, the old
// tag file byte for byte and no new file left beside it. Once the new
// file has taken the output's place, the run has succeeded: a signal then
// ends it at once with exit status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/fifo_run.h"
#include "testing/owned_fd.h"
#include "testing/records.h"
#include "testing/temp_dir.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::FifoRun;
using testing::FifoRunSetup;
using testing::linux_mode_ending_signals;
using testing::tag_record;
using testing::TempDir;

const std::string kOldTag = tag_record("Old tagline");

// The run's new files, ".VARO.TAG.XXXXXX", in the directory.
std::vector<std::string> new_files(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.entries()) {
    if (name.starts_with(".VARO.TAG.")) found.push_back(name);
  }
  return found;
}

bool ended_by(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

std::string name_of(int signal) {
  const char* text = strsignal(signal);
  return std::to_string(signal) + " (" + (text != nullptr ? text : "?") + ")";
}

// Each signal as the run inherits it: with its default action and free,
// or blocked (the run unblocks every signal it handles).
TEST(LinuxModeEndingSignals, EachRemovesTheNewFileAndEndsTheRunByIt) {
  for (const bool blocked : {false, true}) {
    for (const int signal : linux_mode_ending_signals()) {
      SCOPED_TRACE(name_of(signal) + (blocked ? ", inherited blocked" : ""));
      TempDir dir;
      dir.write("VARO.TAG", kOldTag);
      FifoRunSetup setup;
      if (blocked) setup.blocked = {signal};
      FifoRun run(dir, setup);
      ASSERT_TRUE(run.send("first\nsecond\n"));
      ASSERT_EQ(new_files(dir).size(), 1u);
      ASSERT_EQ(kill(run.pid(), signal), 0);
      // A signal held back would let the run end as a success here.
      run.close_input();
      EXPECT_TRUE(ended_by(run.wait_for_end(), signal));
      EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
      EXPECT_EQ(new_files(dir), std::vector<std::string>{});
    }
  }
}

TEST(LinuxModeEndingSignals, OneInheritedAsIgnoredStaysIgnored) {
  for (const int signal : linux_mode_ending_signals()) {
    SCOPED_TRACE(name_of(signal));
    TempDir dir;
    dir.write("VARO.TAG", kOldTag);
    FifoRunSetup setup;
    setup.ignored = {signal};
    FifoRun run(dir, setup);
    ASSERT_TRUE(run.send("first\n"));
    ASSERT_EQ(kill(run.pid(), signal), 0);
    ASSERT_TRUE(run.send("second\n"));
    run.close_input();
    const int status = run.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("VARO.TAG"), tag_record("first") + tag_record("second"));
    EXPECT_EQ(new_files(dir), std::vector<std::string>{});
  }
}

// The limit's own SIGXCPU, which the run meets however long the input it
// is fed: lines dropped as too long, so that the run spends its time and
// writes no records.
TEST(LinuxModeEndingSignals, ACpuTimeLimitRemovesTheNewFile) {
  TempDir dir;
  dir.write("VARO.TAG", kOldTag);
  FifoRunSetup setup;
  setup.cpu_seconds = 1;
  FifoRun run(dir, setup);
  std::string lines;
  while (lines.size() < 64 * 1024) lines += std::string(100, 'x') + "\n";
  while (run.send(lines)) {
  }
  EXPECT_TRUE(ended_by(run.wait_for_end(), SIGXCPU));
  EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
  EXPECT_EQ(new_files(dir), std::vector<std::string>{});
}

// A pipe with no room left: a write to it waits until the test reads.
testing::OwnedPipe full_pipe() {
  testing::OwnedPipe pipe = testing::owned_pipe();
  const int end = pipe.write.get();
  const int flags = fcntl(end, F_GETFL);
  fcntl(end, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'e');
  while (write(end, block.data(), block.size()) > 0) {
  }
  // Down to the last byte: a write of a line smaller than a block may
  // still have fitted.
  while (write(end, block.data(), 1) > 0) {
  }
  fcntl(end, F_SETFL, flags);
  return pipe;
}

std::size_t bytes_waiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

// Once the output is in place the run has succeeded: its -v line, waiting
// on a standard error that is full, is given up and the run exits 0.
TEST(LinuxModeEndingSignals, OneThatComesAfterTheOutputIsInPlaceEndsTheRunWithSuccess) {
  const std::string records = tag_record("first") + tag_record("second");
  for (const bool to_standard_output : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGXCPU, SIGRTMIN}) {
      SCOPED_TRACE(name_of(signal) + (to_standard_output ? ", -o -" : ""));
      TempDir dir;
      dir.write("VARO.TAG", kOldTag);
      testing::OwnedPipe errors = full_pipe();
      testing::OwnedPipe output = testing::owned_pipe();
      FifoRunSetup setup;
      setup.arguments = {"-v"};
      if (to_standard_output) setup.arguments.emplace_back("-o-");
      setup.standard_error = errors.write.get();
      setup.standard_output = output.write.get();
      FifoRun run(dir, setup);
      errors.write.reset();
      output.write.reset();
      ASSERT_TRUE(run.send("first\nsecond\n"));
      run.close_input();
      ASSERT_TRUE(testing::wait_until(
          [&] { return testing::waits_for_room(run.pid(), errors.read.get()); }));
      if (to_standard_output) {
        ASSERT_EQ(bytes_waiting(output.read.get()), records.size());
      } else {
        ASSERT_EQ(dir.read("VARO.TAG"), records);
      }
      ASSERT_EQ(kill(run.pid(), signal), 0);
      const int status = run.wait_for_end();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(dir.read("VARO.TAG"), to_standard_output ? kOldTag : records);
      EXPECT_EQ(new_files(dir), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace dirarad
