// The tests' waits for a thread to reach a wait of its own: seen in the
// system call that waits, on the file asked about, with no time limit, and
// never for a sleep anywhere else.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "testing/owned_fd.h"
#include "testing/process.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::OwnedPipe;

#ifdef SYS_poll
constexpr long kPoll = SYS_poll;
#else
constexpr long kPoll = SYS_ppoll;
#endif

// What the thread waits in: it reads or polls `input`, writes or polls
// `output` (a pipe left full), or waits for a condition, until the test
// sends a byte, makes room and notifies.
struct Files {
  OwnedPipe input = testing::owned_pipe();
  OwnedPipe output = testing::owned_pipe();
  OwnedPipe other = testing::owned_pipe();
  std::mutex mutex;
  std::condition_variable condition;
  bool notified = false;
};

struct WaitCase {
  const char* title;
  long system_call;  // the call the thread sleeps in
  void (*wait)(Files& files);
  bool for_input;
  bool for_room;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.title; }

void poll_for(int fd, short events, int limit_ms) {
  pollfd ready{fd, events, 0};
  ::poll(&ready, 1, limit_ms);
}

const WaitCase kCases[] = {
    {"a_read_of_the_input", SYS_read,
     [](Files& f) {
       char byte = 0;
       EXPECT_EQ(::read(f.input.read.get(), &byte, 1), 1);
     },
     true, false},
    {"a_poll_of_the_input", kPoll, [](Files& f) { poll_for(f.input.read.get(), POLLIN, -1); }, true,
     false},
    {"a_poll_with_a_time_limit", kPoll,
     [](Files& f) { poll_for(f.input.read.get(), POLLIN, 600000); }, false, false},
    {"a_read_of_another_file", SYS_read,
     [](Files& f) {
       char byte = 0;
       EXPECT_EQ(::read(f.other.read.get(), &byte, 1), 1);
     },
     false, false},
    {"a_write_to_the_full_output", SYS_write,
     [](Files& f) { EXPECT_EQ(::write(f.output.write.get(), "x", 1), 1); }, false, true},
    {"a_poll_of_the_full_output", kPoll,
     [](Files& f) { poll_for(f.output.write.get(), POLLOUT, -1); }, false, true},
    {"a_sleep_elsewhere", SYS_futex,
     [](Files& f) {
       std::unique_lock lock(f.mutex);
       f.condition.wait(lock, [&] { return f.notified; });
     },
     false, false},
};

// The first field of the thread's /proc syscall: its system call.
bool sleeps_in(pid_t thread, long system_call) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string number;
  return file >> number && number == std::to_string(system_call);
}

class WaitingTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitingTest, SeesTheWaitForWhatItIs) {
  const WaitCase& c = GetParam();
  Files files;
  // The output full, its writes left blocking.
  const int output = files.output.write.get();
  ::fcntl(output, F_SETFL, O_NONBLOCK);
  while (::write(output, "................", 16) > 0) {
  }
  ::fcntl(output, F_SETFL, 0);
  std::atomic<pid_t> thread = 0;
  std::thread waiting([&] {
    thread = static_cast<pid_t>(::gettid());
    c.wait(files);
  });
  ASSERT_TRUE(testing::wait_until([&] { return thread != 0 && sleeps_in(thread, c.system_call); }));
  EXPECT_EQ(testing::waits_for_input(thread.load(), files.input.write.get()), c.for_input);
  EXPECT_EQ(testing::waits_for_room(thread.load(), files.output.read.get()), c.for_room);
  // Each wait ends.
  testing::write_all(files.input.write.get(), "x");
  testing::write_all(files.other.write.get(), "x");
  ::fcntl(files.output.read.get(), F_SETFL, O_NONBLOCK);
  char drained[4096];
  while (::read(files.output.read.get(), drained, sizeof drained) > 0) {
  }
  {
    std::lock_guard lock(files.mutex);
    files.notified = true;
  }
  files.condition.notify_all();
  waiting.join();
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitingTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
