// A pseudo-terminal whose far side plays the terminal, for the tests of the
// display, the cursor query, the key wait and the terminal guard; and the
// small things those tests share.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <thread>

#include "platform/terminal/host_output.h"
#include "testing/pseudo_terminal.h"

namespace dirarad::testing {

// An environment variable for one test.
class VariableForTest {
 public:
  VariableForTest(const char* name, const char* value);  // value nullptr: unset
  VariableForTest(const VariableForTest&) = delete;
  VariableForTest& operator=(const VariableForTest&) = delete;
  ~VariableForTest();

 private:
  const char* name_;
  std::optional<std::string> kept_;
};

// The locale's character set for one test.
struct LocaleForTest : VariableForTest {
  explicit LocaleForTest(const char* locale) : VariableForTest("LC_ALL", locale) {}
};

// The far side gathers what the program writes and answers each
// cursor-position query with answer (none: no answer). TERM is xterm while
// it lives.
class FakeTerminal {
 public:
  FakeTerminal(int columns, int rows, std::optional<std::string> answer = "\x1b[1;1R");
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;
  ~FakeTerminal();

  int slave() const { return slave_; }
  int master() const { return master_; }

  // Everything written to the terminal since the last call.
  std::string output();

  // Types bytes on the terminal's keyboard.
  void type(std::string_view keys) const;

  termios modes() const;

  // Waits until the program has switched the terminal to single keys.
  bool wait_for_single_keys() const;

  // Presses a key once the key wait waits for one: the terminal reads
  // single keys, and the waiting thread waits for its input, the type-ahead
  // discarded before.
  void press_key(std::string_view keys, pid_t waiting_thread) const;

  // What was typed and is still unread.
  std::string typed_and_unread() const;

  int bytes_waiting() const;

 private:
  void read_loop();

  VariableForTest term_;
  std::optional<std::string> answer_;
  PseudoTerminal terminal_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string seen_;
  std::size_t answered_ = 0;
  bool stop_ = false;
};

// A clock that stands still: no periodic flush comes between a test's calls.
HostOutput::Clock::time_point frozen_time();

}  // namespace dirarad::testing
