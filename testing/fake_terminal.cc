/*
 * Plays the terminal at the master end of a pseudo-terminal while the code under test uses the
 * slave end. A reader thread gathers the bytes in seen_ and types the answer to cursor queries;
 * mutex_ guards seen_, answered_ and stop_. Callers fetch the text with output(), which sends a
 * mark down the same path and waits until the reader has met it.
 */
#include "testing/fake_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad::testing {

namespace {

// Written through the terminal after the program's bytes: once it is read
// back, everything before it has been seen.
constexpr std::string_view kMark = "<end of output>";

}  // namespace

// The old value is copied before setenv, which may overwrite the storage getenv points to.
VariableForTest::VariableForTest(const char* name, const char* value) : name_(name) {
  if (const char* kept = std::getenv(name)) kept_ = kept;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// A variable that was set but empty comes back empty; only one that did not exist is unset.
VariableForTest::~VariableForTest() {
  if (kept_) {
    setenv(name_, kept_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

FakeTerminal::FakeTerminal(int columns, int rows, std::optional<std::string> answer)
    : term_("TERM", "xterm"), answer_(std::move(answer)) {
  terminal_ = open_pseudo_terminal(rows, columns);
  master_ = terminal_.master.get();
  slave_ = terminal_.slave.get();
  // Started last, since read_loop() uses master_ at once.
  reader_ = std::thread([this] { read_loop(); });
}

FakeTerminal::~FakeTerminal() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The lock must be released by now, because read_loop() takes it to see stop_; an idle reader
  // wakes from its poll within 20 ms.
  reader_.join();
}

std::string FakeTerminal::output() {
  EXPECT_EQ(::write(slave_, kMark.data(), kMark.size()), static_cast<ssize_t>(kMark.size()));
  std::unique_lock lock(mutex_);
  const bool marked =
      changed_.wait_for(lock, kPatience, [this] { return seen_.find(kMark) != std::string::npos; });
  EXPECT_TRUE(marked);
  // With "abc" written, seen_ holds "abc" and the mark, and "abc" is returned. If the wait timed
  // out, everything gathered is returned and dropped.
  const std::size_t mark = seen_.find(kMark);
  std::string bytes = seen_.substr(0, mark);
  seen_.erase(0, mark == std::string::npos ? seen_.size() : mark + kMark.size());
  // answered_ is an offset into seen_, whose front has just been erased.
  answered_ = 0;
  return bytes;
}

void FakeTerminal::type(std::string_view keys) const {
  EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

termios FakeTerminal::modes() const {
  termios modes{};
  EXPECT_EQ(tcgetattr(slave_, &modes), 0);
  return modes;
}

bool FakeTerminal::wait_for_single_keys() const {
  return wait_until([this] { return (modes().c_lflag & ICANON) == 0; });
}

void FakeTerminal::press_key(std::string_view keys, pid_t waiting_thread) const {
  EXPECT_TRUE(wait_until(
      [&] { return (modes().c_lflag & ICANON) == 0 && waits_for_input(waiting_thread, slave_); }));
  type(keys);
}

std::string FakeTerminal::typed_and_unread() const { return unread_input(slave_); }

int FakeTerminal::bytes_waiting() const {
  int waiting = -1;
  EXPECT_EQ(ioctl(slave_, FIONREAD, &waiting), 0);
  return waiting;
}

void FakeTerminal::read_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd waiting{master_, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    char bytes[4096];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    if (n <= 0) continue;
    std::lock_guard lock(mutex_);
    seen_.append(bytes, static_cast<std::size_t>(n));
    // The search starts from the last answered query, not from the new bytes, so a query split
    // between two reads is found once its end arrives.
    for (std::size_t query = seen_.find("\x1b[6n", answered_); query != std::string::npos;
         query = seen_.find("\x1b[6n", answered_)) {
      answered_ = query + 1;
      if (answer_) type(*answer_);
    }
    changed_.notify_all();
  }
}

HostOutput::Clock::time_point frozen_time() { return {}; }

}  // namespace dirarad::testing
