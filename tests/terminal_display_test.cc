// The terminal display, the cursor query, the key wait and the terminal
// guard on a pseudo-terminal: the bytes that reach the terminal, its modes,
// and what the program's end leaves.
#include "platform/terminal_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/host_output.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_query.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::asleep;
using testing::kPatience;
using testing::wait_until;

constexpr std::string_view kMark = "<end of output>";

// A pseudo-terminal whose far side plays the terminal: it gathers what the
// program writes and answers each cursor-position query with answer.
class FakeTerminal {
 public:
  FakeTerminal(int columns, int rows, std::optional<std::string> answer = "\x1b[1;1R")
      : answer_(std::move(answer)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                       0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    reader_ = std::thread([this] { read_loop(); });
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;
  ~FakeTerminal() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    reader_.join();
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
  }

  int slave() const { return slave_; }
  int master() const { return master_; }

  // Everything written to the terminal since the last call.
  std::string output() {
    EXPECT_EQ(::write(slave_, kMark.data(), kMark.size()), static_cast<ssize_t>(kMark.size()));
    std::unique_lock lock(mutex_);
    const bool marked = changed_.wait_for(
        lock, kPatience, [this] { return seen_.find(kMark) != std::string::npos; });
    EXPECT_TRUE(marked);
    const std::size_t mark = seen_.find(kMark);
    std::string bytes = seen_.substr(0, mark);
    seen_.erase(0, mark == std::string::npos ? seen_.size() : mark + kMark.size());
    answered_ = 0;
    return bytes;
  }

  // Types bytes on the terminal's keyboard.
  void type(std::string_view keys) const {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  termios modes() const {
    termios modes{};
    EXPECT_EQ(tcgetattr(slave_, &modes), 0);
    return modes;
  }

  // Waits until the program has switched the terminal to single keys.
  bool wait_for_single_keys() const {
    return wait_until([this] { return (modes().c_lflag & ICANON) == 0; });
  }

  // Presses a key once the key wait waits for one: the terminal reads
  // single keys, and the waiting thread sleeps in its read, the type-ahead
  // discarded.
  void press_key(std::string_view keys, pid_t waiting_thread) const {
    EXPECT_TRUE(wait_until(
        [&] { return (modes().c_lflag & ICANON) == 0 && asleep(waiting_thread); }));
    type(keys);
  }

  int bytes_waiting() const {
    int waiting = -1;
    EXPECT_EQ(ioctl(slave_, FIONREAD, &waiting), 0);
    return waiting;
  }

 private:
  void read_loop() {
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
      for (std::size_t query = seen_.find("\x1b[6n", answered_); query != std::string::npos;
           query = seen_.find("\x1b[6n", answered_)) {
        answered_ = query + 1;
        if (answer_) type(*answer_);
      }
      changed_.notify_all();
    }
  }

  std::optional<std::string> answer_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string seen_;
  std::size_t answered_ = 0;
  bool stop_ = false;
};

// The locale's character set for one test.
class LocaleForTest {
 public:
  explicit LocaleForTest(const char* locale) {
    if (const char* kept = std::getenv("LC_ALL")) kept_ = kept;
    setenv("LC_ALL", locale, 1);
  }
  LocaleForTest(const LocaleForTest&) = delete;
  LocaleForTest& operator=(const LocaleForTest&) = delete;
  ~LocaleForTest() {
    if (kept_) {
      setenv("LC_ALL", kept_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> kept_;
};

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// --- No terminal -------------------------------------------------------------

TEST(TerminalDisplay, OnOutputThatIsNoTerminalWritesNothing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    HostOutput output(pipe_fds[1]);
    TerminalDisplay display(output);
    EXPECT_EQ(display.video_mode().columns, 80);
    EXPECT_EQ(display.last_row(), std::optional<std::uint8_t>(24));
    const CursorState cursor = display.cursor();
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 0);
    display.set_cursor_shape({0x27, 7});
    display.store(3, 4, bytes_of("abc"), 7);
    display.scroll_up(0, 0, 23, 79, 1, 7);
    display.set_cursor(2, 2);
  }
  ::close(pipe_fds[1]);
  char byte = 0;
  EXPECT_EQ(::read(pipe_fds[0], &byte, 1), 0);
  ::close(pipe_fds[0]);
}

// --- Geometry ------------------------------------------------------------------

struct GeometryCase {
  const char* title;
  int columns;
  int rows;
  int width;
  int last_row;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.title; }

class TerminalGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(TerminalGeometryTest, IsTheTerminals) {
  const GeometryCase& c = GetParam();
  FakeTerminal terminal(c.columns, c.rows);
  HostOutput output(terminal.slave());
  TerminalDisplay display(output);
  EXPECT_EQ(display.video_mode().columns, c.width);
  EXPECT_EQ(display.last_row(), std::optional<std::uint8_t>(c.last_row));
  EXPECT_EQ(terminal.output(), "");  // reading the geometry writes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalGeometryTest,
    ::testing::Values(GeometryCase{"80_by_25", 80, 25, 80, 24},
                      GeometryCase{"120_by_40", 120, 40, 80, 39},
                      GeometryCase{"79_columns", 79, 30, 40, 29},
                      GeometryCase{"40_columns", 40, 10, 40, 9},
                      GeometryCase{"narrower_than_40", 30, 5, 40, 4},
                      GeometryCase{"size_unknown", 0, 0, 80, 24},
                      GeometryCase{"one_row", 100, 1, 80, 1},
                      GeometryCase{"more_rows_than_a_BIOS_counts", 80, 300, 80, 255}),
    [](const auto& test) { return std::string(test.param.title); });

// --- Cursor query ----------------------------------------------------------

struct QueryCase {
  const char* title;
  int columns;
  int rows;
  std::optional<std::string> answer;
  int row;  // the BIOS cursor, from 0
  int column;
  // An answer that holds a position is waited for as long as it takes; any
  // other runs into the program's own time limit.
  bool position_answered = false;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.title; }

class CursorQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(CursorQueryTest, GivesTheStartUpCursor) {
  const QueryCase& c = GetParam();
  FakeTerminal terminal(c.columns, c.rows, c.answer);
  const termios before = terminal.modes();
  HostOutput output(terminal.slave());
  TerminalDisplay display(output, c.position_answered ? kPatience : kQueryTimeLimit);
  const CursorState cursor = display.cursor();
  EXPECT_EQ(cursor.row, c.row);
  EXPECT_EQ(cursor.column, c.column);
  EXPECT_EQ(display.cursor().row, c.row);  // asked once
  // The query alone: the answer is not echoed, and the modes are as before.
  EXPECT_EQ(terminal.output(), "\x1b[6n");
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorQueryTest,
    ::testing::Values(QueryCase{"answered", 80, 25, "\x1b[12;7R", 11, 6, true},
                      QueryCase{"answered_after_typed_keys", 80, 25, "ab\x1b[3;4R", 2, 3, true},
                      QueryCase{"beyond_W_on_a_wide_terminal", 120, 40, "\x1b[40;100R", 39, 79,
                                true},
                      QueryCase{"not_answered", 80, 25, std::nullopt, 24, 0},
                      QueryCase{"not_answered_40_rows", 120, 40, std::nullopt, 39, 0},
                      QueryCase{"answer_that_is_none", 80, 25, "\x1b[12R", 24, 0}),
    [](const auto& test) { return std::string(test.param.title); });

struct ReportCase {
  const char* title;
  std::string bytes;
  std::optional<TerminalPosition> position;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.title; }

class CursorReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorReportTest, Parses) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(parse_cursor_report(c.bytes), c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorReportTest,
    ::testing::Values(ReportCase{"nothing", "", std::nullopt},
                      ReportCase{"answer", "\x1b[12;7R", TerminalPosition{12, 7}},
                      ReportCase{"within_other_bytes", "x\x1b[1\x1b[2;3Ry", TerminalPosition{2, 3}},
                      ReportCase{"the_last_of_two", "\x1b[1;2R\x1b[3;4R", TerminalPosition{3, 4}},
                      ReportCase{"incomplete", "\x1b[12;7", std::nullopt},
                      ReportCase{"one_number", "\x1b[12R", std::nullopt},
                      ReportCase{"row_missing", "\x1b[;7R", std::nullopt},
                      ReportCase{"row_0", "\x1b[0;5R", std::nullopt},
                      ReportCase{"too_large", "\x1b[99999999999;5R", std::nullopt}),
    [](const auto& test) { return std::string(test.param.title); });

// --- Renderer bytes ----------------------------------------------------------

struct RenderCase {
  const char* title;
  const char* locale;
  int columns;
  std::function<void(TerminalDisplay&)> calls;
  std::string bytes;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.title; }

class TerminalRenderTest : public ::testing::TestWithParam<RenderCase> {};

// The terminal answers that its cursor is on row 1, column 1, however long
// it takes; the display is asked first, so that only the calls' bytes are
// compared.
TEST_P(TerminalRenderTest, WritesTheSequences) {
  const RenderCase& c = GetParam();
  const LocaleForTest locale(c.locale);
  FakeTerminal terminal(c.columns, 25);
  HostOutput output(terminal.slave());
  {
    TerminalDisplay display(output, kPatience);
    display.cursor();
    terminal.output();
    c.calls(display);
    EXPECT_EQ(terminal.output(), c.bytes);
  }
  EXPECT_EQ(terminal.output(), kGiveBackDisplay);
}

const std::string kDefaultColours = "\x1b[0m";

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalRenderTest,
    ::testing::Values(
        RenderCase{"cursor_move", "C.UTF-8", 80, [](TerminalDisplay& d) { d.set_cursor(4, 9); },
                   "\x1b[5;10H"},
        RenderCase{"store_puts_the_cursor_back", "C.UTF-8", 80,
                   [](TerminalDisplay& d) { d.store(2, 3, bytes_of("Hi"), 7); },
                   kDefaultColours + "\x1b[3;4HHi\x1b[1;1H"},
        RenderCase{"store_at_the_BIOS_cursor", "C.UTF-8", 80,
                   [](TerminalDisplay& d) {
                     d.set_cursor(0, 2);
                     d.store(0, 0, bytes_of("ab"), 7);
                   },
                   "\x1b[1;3H" + kDefaultColours + "\x1b[1;1Hab"},
        RenderCase{"glyphs_in_utf8", "C.UTF-8", 80,
                   [](TerminalDisplay& d) {
                     d.store(0, 0, bytes_of(std::string("\x00\x01\x1a\x7f\x80\xb3\xc9\xdb\xe1\xfe\xff", 11)), 7);
                   },
                   kDefaultColours + "\x1b[1;1H \xE2\x98\xBA\xE2\x86\x92\xE2\x8C\x82\xC3\x87"
                                     "\xE2\x94\x82\xE2\x95\x94\xE2\x96\x88\xC3\x9F\xE2\x96\xA0"
                                     "\xC2\xA0\x1b[1;1H"},
        RenderCase{"glyphs_in_another_character_set", "C", 80,
                   [](TerminalDisplay& d) {
                     d.store(0, 0, bytes_of(std::string("A\x00\x01\x1b\x7f\x80\xc9~", 8)), 7);
                   },
                   kDefaultColours + "\x1b[1;1HA ?????~\x1b[1;1H"},
        RenderCase{"colours_set_once", "C.UTF-8", 80,
                   [](TerminalDisplay& d) {
                     d.store(0, 0, bytes_of("a"), 7);
                     d.store(0, 1, bytes_of("b"), 7);
                   },
                   kDefaultColours + "\x1b[1;1Ha\x1b[1;1H\x1b[1;2Hb\x1b[1;1H"},
        RenderCase{"other_attribute", "C.UTF-8", 80,
                   [](TerminalDisplay& d) { d.store(0, 0, bytes_of("a"), 0x1E); },
                   "\x1b[0;33;44;1m\x1b[1;1Ha\x1b[1;1H"},
        RenderCase{"last_column_then_back", "C.UTF-8", 80,
                   [](TerminalDisplay& d) { d.store(0, 78, bytes_of("yz"), 7); },
                   kDefaultColours + "\x1b[1;79Hyz\x1b[1;1H"},
        RenderCase{"narrow_terminal_cuts_off", "C.UTF-8", 30,
                   [](TerminalDisplay& d) {
                     d.store(1, 27, bytes_of("abcde"), 7);
                     d.store(1, 31, bytes_of("f"), 7);
                     d.set_cursor(1, 39);
                   },
                   kDefaultColours + "\x1b[2;28Habc\x1b[1;1H\x1b[2;30H"},
        RenderCase{"scroll_the_region", "C.UTF-8", 80,
                   [](TerminalDisplay& d) {
                     d.set_cursor(23, 5);
                     d.scroll_up(0, 0, 23, 79, 1, 7);
                   },
                   "\x1b[24;6H" + kDefaultColours + "\x1b[1;24r\x1b[24;1H\x1b" "D\x1b[r\x1b[24;6H"},
        RenderCase{"scroll_by_two_within_rows", "C.UTF-8", 80,
                   [](TerminalDisplay& d) { d.scroll_up(2, 0, 5, 79, 2, 7); },
                   kDefaultColours + "\x1b[3;6r\x1b[6;1H\x1b" "D\x1b" "D\x1b[r\x1b[1;1H"},
        RenderCase{"clear_the_window", "C.UTF-8", 80,
                   [](TerminalDisplay& d) { d.scroll_up(0, 0, 2, 79, 0, 7); },
                   kDefaultColours + "\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K\x1b[1;1H"},
        RenderCase{"hide_and_show_the_cursor", "C.UTF-8", 80,
                   [](TerminalDisplay& d) {
                     d.set_cursor_shape({0x27, 0x07});
                     d.set_cursor_shape({0x20, 0x00});
                     d.set_cursor_shape({6, 7});
                     d.set_cursor_shape({0x0E, 0x0F});
                   },
                   "\x1b[?25l\x1b[?25l\x1b[?25h\x1b[?25h"}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(TerminalDisplay, ThatDrewNothingGivesNothingBack) {
  FakeTerminal terminal(80, 25);
  HostOutput output(terminal.slave());
  { TerminalDisplay display(output); }
  EXPECT_EQ(terminal.output(), "");
}

// --- Key wait -------------------------------------------------------------------

TEST(WaitForKey, DiscardsTypeAheadAndReadsOneKeyWithoutEchoOrSignalKeys) {
  FakeTerminal terminal(80, 25);
  const termios before = terminal.modes();
  // A line typed during the run, echoed as the terminal then did.
  terminal.type("typed ahead\n");
  std::string echo;
  EXPECT_TRUE(wait_until([&] {
    echo += terminal.output();
    return terminal.bytes_waiting() > 0 && echo.find("typed ahead") != std::string::npos;
  }));
  termios during{};
  const pid_t waiting = gettid();
  std::thread keyboard([&] {
    EXPECT_TRUE(terminal.wait_for_single_keys());
    during = terminal.modes();
    terminal.press_key("\x03", waiting);  // Ctrl-C is a key
  });
  wait_for_key(terminal.slave());
  keyboard.join();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(terminal.output(), "");  // the key is not shown
  EXPECT_TRUE(same_modes(terminal.modes(), before));
  // Nothing of the type-ahead or of the key is left for the shell.
  EXPECT_EQ(terminal.bytes_waiting(), 0);
}

TEST(WaitForKey, TheRestOfAKeyGoesWithIt) {
  FakeTerminal terminal(80, 25);
  const pid_t waiting = gettid();
  std::thread keyboard([&] { terminal.press_key("\x1b[A", waiting); });  // an arrow key
  wait_for_key(terminal.slave());
  keyboard.join();
  EXPECT_EQ(terminal.bytes_waiting(), 0);
}

TEST(WaitForKey, ReadsOneByteOfInputThatIsNoTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "xy", 2), 2);
  wait_for_key(pipe_fds[0]);
  char rest[4] = {};
  EXPECT_EQ(::read(pipe_fds[0], rest, sizeof rest), 1);
  EXPECT_EQ(rest[0], 'y');
  ::close(pipe_fds[1]);
  wait_for_key(pipe_fds[0]);  // at the end of the data
  ::close(pipe_fds[0]);
}

TEST(WaitForKey, ToleratesAVanishedTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::close(master);
  wait_for_key(slave);
  HostOutput output(slave);
  {
    TerminalDisplay display(output);
    display.cursor();
    display.store(0, 0, bytes_of("lost"), 7);
    display.set_cursor_shape({0x27, 7});
  }
  ::close(slave);
}

// --- Fatal signals -----------------------------------------------------------

// The child draws and hides the cursor, then a SIGTERM ends it: the terminal
// is given back before it dies of the signal.
TEST(TerminalGuard, GivesTheDisplayBackWhenASignalEndsTheProgram) {
  FakeTerminal terminal(80, 25);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostOutput output(terminal.slave());
    TerminalDisplay display(output);
    display.set_cursor(3, 3);
    display.set_cursor_shape({0x27, 7});
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The cursor query first: the terminal answers row 1, column 1.
  EXPECT_EQ(terminal.output(),
            "\x1b[4;4H\x1b[?25l\x18" + std::string(kGiveBackDisplay));
}

TEST(TerminalGuard, GivesTheModesBackWhenASignalEndsTheKeyWait) {
  FakeTerminal terminal(80, 25);
  const termios before = terminal.modes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wait_for_key(terminal.slave());
    _exit(0);
  }
  EXPECT_TRUE(terminal.wait_for_single_keys());
  kill(child, SIGHUP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
  EXPECT_EQ(terminal.output(), "");
}

}  // namespace
}  // namespace dirarad
