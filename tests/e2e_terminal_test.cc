// The built program in a real terminal: a tmux pane of its own server
// (its own socket in a temporary directory), with a UTF-8 locale. What the
// pane shows, where its cursor is and whether it is visible are read back
// from tmux.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "convert/driver.h"
#include "testing/open_hint.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"
#include "testing/waiting.h"

extern char** environ;

namespace dirarad {
namespace {

using testing::tag_record;
using testing::TempDir;
using testing::wait_until;

const std::string kPrompt = "Hit any key to return to system";
constexpr std::string_view kStatusTitle = "status ";

bool tmux_installed() {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (access((directory + "/tmux").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a command without a shell; its standard output.
std::string run_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("TMUX=") || text.starts_with("LC_ALL=") || text.starts_with("LANG=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  environment.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> argv;
  std::vector<std::string> args = arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

// Appends text in single quotes, for the shell.
void append_quoted(std::string& script, const std::string& text) {
  script += '\'';
  for (const char c : text) {
    if (c == '\'') {
      script += "'\\''";
    } else {
      script += c;
    }
  }
  script += '\'';
}

// Shell lines that a pane runs just before and just after the program, and
// whether it runs the build that writes every record through.
struct Around {
  std::string before;
  std::string after;
  bool write_through = false;
};

// A tmux server of the test's own, with one pane that runs a shell script:
// first the set-up text, then the program, whose exit status it then sets
// as the pane's title; then it sleeps, so that the pane keeps what the
// program left. tmux reads the pane's output in order, so once the title
// shows, everything the program wrote has reached the pane.
class Pane {
 public:
  Pane(const TempDir& dir, int columns, int rows, const std::string& set_up,
       const std::vector<std::string>& arguments, const Around& around = {})
      : dir_(dir), socket_((dir / "tmux.socket").string()) {
    dir_.write("tmux.conf", "set -g status off\n");
    std::string script = "printf ";
    append_quoted(script, set_up);
    // Written whole, then named: the test never reads a pid half written.
    script += "\necho $$ > shell.pid.new && mv shell.pid.new shell.pid\n" + around.before + "\n";
    append_quoted(script, (around.write_through ? testing::dirarad_write_through_binary()
                                                : testing::dirarad_binary())
                              .string());
    for (const std::string& a : arguments) {
      script += ' ';
      append_quoted(script, a);
    }
    script += "\nstatus=$?\n" + around.after +
              "\nprintf '\\033]2;status %s\\033\\\\' \"$status\"\nexec sleep infinity\n";
    dir_.write("pane.sh", script);
    tmux({"-f", (dir / "tmux.conf").string(), "new-session", "-d", "-s", "dirarad", "-x",
          std::to_string(columns), "-y", std::to_string(rows), "-c", dir.path().string(),
          "sh ./pane.sh"});
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;
  ~Pane() { tmux({"kill-server"}); }

  std::string tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_});
    return run_command(arguments);
  }

  std::string format(const std::string& variables) const {
    std::string value = tmux({"display-message", "-p", "-t", "dirarad", variables});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // The pane's rows as text, trailing blanks left out.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    std::stringstream lines(tmux({"capture-pane", "-p", "-t", "dirarad"}));
    std::string line;
    while (std::getline(lines, line)) rows.push_back(line);
    return rows;
  }

  bool screen_shows(const std::string& text) const {
    for (const std::string& row : screen()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::optional<int> status() const {
    const std::string title = format("#{pane_title}");
    if (!title.starts_with(kStatusTitle)) return std::nullopt;
    return std::stoi(title.substr(kStatusTitle.size()));
  }

  // The exit status of the program, once it has ended and the pane shows
  // all it wrote.
  std::optional<int> wait_for_status() const {
    std::optional<int> found;
    wait_until([&] { return (found = status()).has_value(); });
    return found;
  }

  bool cursor_visible() const { return format("#{cursor_flag}") == "1"; }
  // Row and column from 1.
  std::pair<int, int> cursor() const {
    return {std::stoi(format("#{cursor_y}")) + 1, std::stoi(format("#{cursor_x}")) + 1};
  }

  // Whether the pane's terminal reads single keys, as the key wait sets it.
  bool reading_single_keys() const {
    const int fd = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios modes{};
    const bool single = tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
    ::close(fd);
    return single;
  }

  // Presses a key once the program waits for one: the terminal reads single
  // keys, and the program waits for the terminal's input, the type-ahead
  // discarded before (a key sent earlier would go with it).
  void press_key(const std::string& key) const {
    std::optional<pid_t> waiting;
    ASSERT_TRUE(wait_until([&] { return (waiting = program()).has_value(); }));
    ASSERT_TRUE(wait_until([&] { return reading_single_keys() && waits_for_keys(*waiting); }));
    tmux({"send-keys", "-t", "dirarad", key});
  }

  // Whether the program reads its input line by line, the start-up's
  // cursor query over: it waits for the terminal's input, with no time
  // limit, while the terminal edits lines.
  bool reading_lines() const {
    const std::optional<pid_t> reading = program();
    return reading && !reading_single_keys() && waits_for_keys(*reading);
  }

  // Whether the program takes the keys typed for CON itself: it waits for
  // the terminal's input while the terminal hands over each key unechoed,
  // signal keys on.
  bool reading_typed_keys() const {
    const std::optional<pid_t> reading = program();
    return reading && typed_key_modes() && waits_for_keys(*reading);
  }

  // Whether the program waits for input from the pane's terminal.
  bool waits_for_keys(pid_t program) const {
    const int fd = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool waits = testing::waits_for_input(program, fd);
    ::close(fd);
    return waits;
  }

  bool typed_key_modes() const {
    const std::optional<termios> modes = this->modes();
    return modes && (modes->c_lflag & (ICANON | ECHO)) == 0 && (modes->c_lflag & ISIG) != 0;
  }

  // The terminal's own line editing and echo.
  bool line_modes() const {
    const std::optional<termios> modes = this->modes();
    return modes && (modes->c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }

  std::optional<termios> modes() const {
    const int fd = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios modes{};
    const bool read = tcgetattr(fd, &modes) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return modes;
  }

  // The program, as the child of the pane's shell.
  std::optional<pid_t> program() const {
    if (!dir_.exists("shell.pid")) return std::nullopt;
    const std::string shell = std::to_string(std::stoi(dir_.read("shell.pid")));
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return std::nullopt;
    std::optional<pid_t> found;
    while (const dirent* entry = readdir(processes)) {
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (name) state ppid ...
      std::stringstream rest(line.substr(line.rfind(')') + 1));
      std::string state;
      std::string parent;
      rest >> state >> parent;
      // The build that writes through, too, by the start of its name.
      if (parent == shell && line.find("(dirarad") != std::string::npos) {
        found = static_cast<pid_t>(std::stoi(entry->d_name));
      }
    }
    closedir(processes);
    return found;
  }

 private:
  const TempDir& dir_;
  std::string socket_;
};

class E2eTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

std::vector<std::string> blank_rows(int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count));
}

void append(std::vector<std::string>& rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
}

// The report line on its row of the screen.
void expect_report(const std::string& row, const std::string& message) {
  EXPECT_TRUE(std::regex_match(row, testing::report_row_pattern(message))) << row;
}

struct Size {
  int columns;
  int rows;
};

class E2eTerminalSizeTest : public E2eTerminalTest, public ::testing::WithParamInterface<Size> {};

// Started on the last row, which holds a text of its own: the usage screen
// scrolls rows 1 to R - 1 and leaves row R as it was.
TEST_P(E2eTerminalSizeTest, UsageScreenLeavesTheLastRowAlone) {
  const Size size = GetParam();
  TempDir dir;
  Pane pane(dir, size.columns, size.rows, "\033[" + std::to_string(size.rows) + ";1HLAST ROW\r",
            {});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  std::vector<std::string> expected = blank_rows(size.rows - 14);
  append(expected, testing::usage_screen_lines());
  append(expected, {"", "LAST ROW"});
  EXPECT_EQ(pane.screen(), expected);
  EXPECT_EQ(pane.cursor(), std::make_pair(size.rows - 1, 1));
  EXPECT_TRUE(pane.cursor_visible());
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"pane.sh", "shell.pid", "tmux.conf", "tmux.socket"}));
}

TEST_P(E2eTerminalSizeTest, TaglinesShowTheirCodePage437Glyphs) {
  const Size size = GetParam();
  TempDir dir;
  dir.write("tags.txt", "\xC9\xCD\xBB Caf\x82 \x01 \xB0\xB1\xB2 \xE1\xFE\x7F\r\n  second  \r\n");
  Pane pane(dir, size.columns, size.rows, "", {"tags.txt"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  std::vector<std::string> expected = {"╔═╗ Café ☺ ░▒▓ ß■⌂", "second"};
  append(expected, blank_rows(size.rows - 2));
  EXPECT_EQ(pane.screen(), expected);
  EXPECT_EQ(pane.cursor(), std::make_pair(3, 1));
  EXPECT_TRUE(pane.cursor_visible());
  const std::string first = "\xC9\xCD\xBB Caf\x82 \x01 \xB0\xB1\xB2 \xE1\xFE\x7F";
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record(first) + tag_record("second"));
}

TEST_P(E2eTerminalSizeTest, MissingInputReportsAndEndsAfterOneKey) {
  const Size size = GetParam();
  TempDir dir;
  Pane pane(dir, size.columns, size.rows, "", {"missing.txt"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows(kPrompt); }));
  EXPECT_EQ(pane.status(), std::nullopt);
  pane.press_key("x");
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  const std::vector<std::string> screen = pane.screen();
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(size.rows));
  EXPECT_EQ(screen[0], "");
  expect_report(screen[1], "File not found");
  EXPECT_EQ(screen[2], "");
  EXPECT_EQ(screen[3], kPrompt);  // the key is not shown
  // The hint for the missing input, on the terminal given back.
  std::string hint =
      testing::open_hint(testing::normalised_name_in(dir.path(), "MISSING.TXT"), "not found");
  hint.pop_back();
  const auto columns = static_cast<std::size_t>(size.columns);
  std::size_t row = 4;
  for (std::size_t at = 0; at < hint.size(); at += columns, ++row) {
    EXPECT_EQ(screen[row], hint.substr(at, columns)) << row;
  }
  const int cursor_row = static_cast<int>(row) + 1;
  for (; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << row;
  EXPECT_EQ(pane.cursor(), std::make_pair(cursor_row, 1));
  EXPECT_TRUE(pane.cursor_visible());
  EXPECT_FALSE(dir.exists("VARO.TAG"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eTerminalSizeTest, ::testing::Values(Size{80, 25}, Size{120, 40}),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" +
                                  std::to_string(test.param.rows);
                         });

// An error after a tagline: the report lands under the shown line, the
// cursor stays hidden until the end of the run, Ctrl-C ends the key wait
// like any key, and the cursor is shown again at the screen cursor.
TEST_F(E2eTerminalTest, ReportAfterATaglineLandsAtTheScreenCursor) {
  TempDir dir;
  dir.write("tags.txt", "hello\r\n" + std::string(40000, 'x'));
  Pane pane(dir, 80, 25, "", {"tags.txt"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows(kPrompt); }));
  EXPECT_FALSE(pane.cursor_visible());
  pane.press_key("C-c");
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  const std::vector<std::string> screen = pane.screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], "hello");
  EXPECT_EQ(screen[1], "");
  expect_report(screen[2], "Out of string space");
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4], kPrompt);
  EXPECT_EQ(screen[5], "");
  EXPECT_EQ(pane.cursor(), std::make_pair(6, 1));
  EXPECT_TRUE(pane.cursor_visible());
}

// A late failure of a gathered record write, in a real terminal: under a
// file-size limit (the shell's, in blocks of 512 bytes) the gathered build
// and the build that writes every record through leave the same screen at
// the closing prompt, the same cursor and the same tag file. The test's
// own terminal model, fed the bytes of the same run, shows what tmux shows.
TEST_F(E2eTerminalTest, ALateRecordWriteFailureShowsWhatWritingThroughShows) {
  std::string list;
  for (int i = 1; i <= 3000; ++i) list += "tagline " + std::to_string(i) + "\r\n";
  for (const int blocks : {1, 3, 40}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks");
    struct Seen {
      std::vector<std::string> rows;
      std::pair<int, int> cursor;
      std::string tag_file;
    };
    Seen seen[2];
    for (const bool write_through : {false, true}) {
      TempDir dir;
      dir.write("tags.txt", list);
      Pane pane(dir, 80, 25, "", {"tags.txt"},
                {"ulimit -f " + std::to_string(blocks), "", write_through});
      ASSERT_TRUE(wait_until([&] { return pane.screen_shows(kPrompt); }));
      pane.press_key("x");
      ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
      EXPECT_TRUE(pane.cursor_visible());
      seen[write_through ? 1 : 0] = {pane.screen(), pane.cursor(), dir.read("VARO.TAG")};
    }
    EXPECT_EQ(seen[0].rows, seen[1].rows);
    EXPECT_EQ(seen[0].cursor, seen[1].cursor);
    EXPECT_EQ(seen[0].tag_file.size(), static_cast<std::size_t>(blocks) * 512);
    EXPECT_TRUE(seen[0].tag_file == seen[1].tag_file);

    TempDir dir;
    dir.write("tags.txt", list);
    testing::TerminalRunOptions options;
    options.directory = dir.path();
    options.file_size_limit = blocks * 512L;
    const auto run = testing::run_on_terminal({"tags.txt"}, options);
    testing::TerminalScreen model(80, 25);
    model.feed(run.bytes);
    EXPECT_EQ(model.rows(), seen[0].rows);
    EXPECT_EQ(model.cursor(), seen[0].cursor);
  }
}

// Keys typed while the shell waits to start the program (as during a
// `sleep 1; dirarad tags.txt`) reach the shell after the run.
TEST_F(E2eTerminalTest, KeysTypedAheadReachTheShellAfterTheRun) {
  TempDir dir;
  dir.write("tags.txt", "Hello\r\n");
  Pane pane(dir, 80, 25, "", {"tags.txt"},
            {"while [ ! -e go ]; do sleep 0.02; done", "read line; printf %s \"$line\" > got"});
  pane.tmux({"send-keys", "-t", "dirarad", "echo TYPEAHEAD", "Enter"});
  // Echoed by the terminal: the keys wait in its input.
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows("echo TYPEAHEAD"); }));
  dir.write("go", "");
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("got"), "echo TYPEAHEAD");
  EXPECT_TRUE(pane.screen_shows("Hello"));
}

// A list with LF line ends that ends in a report at the terminal: the hint
// comes only after the closing prompt's key, on the terminal given back.
TEST_F(E2eTerminalTest, HintFollowsTheClosingPrompt) {
  const std::string hint =
      "dirarad: a bare LF is part of a tagline here: dirarad --linux FILE reads Linux line ends, "
      "see dirarad(1)";
  TempDir dir;
  dir.write("tags.txt", "hello\n" + std::string(40000, 'x'));
  Pane pane(dir, 120, 25, "", {"tags.txt"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows(kPrompt); }));
  EXPECT_FALSE(pane.screen_shows("dirarad:"));
  pane.press_key("x");
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  const std::vector<std::string> screen = pane.screen();
  ASSERT_EQ(screen.size(), 25u);
  expect_report(screen[1], "Out of string space");
  EXPECT_EQ(screen[3], kPrompt);
  EXPECT_EQ(screen[4], hint);
  EXPECT_EQ(screen[5], "");
  EXPECT_EQ(pane.cursor(), std::make_pair(6, 1));
  EXPECT_TRUE(pane.cursor_visible());
  EXPECT_FALSE(pane.reading_single_keys());
}

// A SIGTERM in the key wait: the terminal is given back, then the program
// ends of the signal.
TEST_F(E2eTerminalTest, FatalSignalGivesTheTerminalBack) {
  TempDir dir;
  dir.write("tags.txt", "hello\r\n" + std::string(40000, 'x'));
  Pane pane(dir, 80, 25, "", {"tags.txt"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows(kPrompt); }));
  EXPECT_FALSE(pane.cursor_visible());
  ASSERT_TRUE(wait_until([&] { return pane.reading_single_keys(); }));
  const std::optional<pid_t> program = pane.program();
  ASSERT_TRUE(program.has_value());
  ASSERT_EQ(kill(*program, SIGTERM), 0);
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(128 + SIGTERM));
  EXPECT_TRUE(pane.cursor_visible());
  EXPECT_FALSE(pane.reading_single_keys());
}

}  // namespace
}  // namespace dirarad

namespace dirarad {
namespace {

// CON read at the terminal: each Enter ends a tagline, as a CR from DOS's
// console does, and the terminal's end-of-file key ends the input.
TEST_F(E2eTerminalTest, ConsoleInputEndsATaglineAtEachEnter) {
  TempDir dir;
  Pane pane(dir, 80, 25, "", {"con"});
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  pane.tmux({"send-keys", "-t", "dirarad", "Hello", "Enter", "World", "Enter", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("Hello") + tag_record("World"));
}

}  // namespace
}  // namespace dirarad

namespace dirarad {
namespace {

// CON read at the terminal with standard output in a file: the terminal
// edits and echoes the lines, and each tagline's echo is in the file as
// soon as its line is typed, before the next one is.
TEST_F(E2eTerminalTest, ConsoleInputEchoesEachLineOnceItIsTyped) {
  TempDir dir;
  Pane pane(dir, 80, 25, "", {"con"}, {"exec 3>&1 >out.txt", "exec 1>&3", false});
  const auto out_holds = [&](const std::string& text) {
    return dir.exists("out.txt") && dir.read("out.txt") == text;
  };
  ASSERT_TRUE(wait_until([&] { return pane.reading_lines(); }));
  pane.tmux({"send-keys", "-t", "dirarad", "one", "Enter"});
  ASSERT_TRUE(wait_until([&] { return out_holds("one\r\n"); }));
  pane.tmux({"send-keys", "-t", "dirarad", "two", "Enter"});
  ASSERT_TRUE(wait_until([&] { return out_holds("one\r\ntwo\r\n"); }));
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("one") + tag_record("two"));
  const std::vector<std::string> screen = pane.screen();
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[0], "one");
  EXPECT_EQ(screen[1], "two");
}

}  // namespace
}  // namespace dirarad

namespace dirarad {
namespace {

// The rows from first on that hold lines, in order, until a blank one.
std::vector<std::string> rows_from(const std::vector<std::string>& screen, std::size_t first) {
  std::vector<std::string> rows;
  for (std::size_t i = first; i < screen.size() && !screen[i].empty(); ++i) {
    rows.push_back(screen[i]);
  }
  return rows;
}

// Whether the screen holds these rows one after another.
bool holds_rows(const std::vector<std::string>& screen, const std::vector<std::string>& rows) {
  for (std::size_t first = 0; first + rows.size() <= screen.size(); ++first) {
    if (std::equal(rows.begin(), rows.end(), screen.begin() + static_cast<long>(first))) {
      return true;
    }
  }
  return false;
}

// CON at the screen: the program draws each typed line itself, and the
// tagline's echo comes below it as soon as its Enter is pressed, before the
// next line is typed. The end-of-file key ends the input and the
// terminal's own modes come back.
TEST_F(E2eTerminalTest, TypedLinesAreDrawnWithTheirEchoBelow) {
  TempDir dir;
  Pane pane(dir, 80, 25, "", {"con"});
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  std::vector<std::string> expected;
  for (const std::string line : {"one", "two", "three"}) {
    pane.tmux({"send-keys", "-t", "dirarad", line, "Enter"});
    expected.insert(expected.end(), {line, line});
    ASSERT_TRUE(wait_until([&] { return rows_from(pane.screen(), 0) == expected; }))
        << "after " << line;
  }
  EXPECT_EQ(pane.cursor(), std::make_pair(7, 1));
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("one") + tag_record("two") + tag_record("three"));
  EXPECT_EQ(rows_from(pane.screen(), 0), expected);
  EXPECT_TRUE(pane.line_modes());
}

struct TypedCase {
  const char* title;
  int columns;
  std::vector<std::string> keys;  // as tmux send-keys names them, Enter at the end
  std::string line;               // stored, drawn and echoed
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.title; }

class E2eTypedLineTest : public E2eTerminalTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(E2eTypedLineTest, IsEditedAsTyped) {
  const TypedCase& c = GetParam();
  TempDir dir;
  // A job of its own, so that Ctrl-C reaches the program alone, not the
  // pane's shell.
  Pane pane(dir, c.columns, 25, "", {"con"}, {"set -m", ""});
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  std::vector<std::string> keys = {"send-keys", "-t", "dirarad"};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  pane.tmux(keys);
  const std::vector<std::string> rows = {c.line, c.line};
  ASSERT_TRUE(wait_until([&] { return rows_from(pane.screen(), 0) == rows; }));
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, E2eTypedLineTest,
    ::testing::Values(
        TypedCase{"backspace", 80, {"abc", "BSpace", "d", "Enter"}, "abd"},
        TypedCase{"backspace_takes_a_tab_whole", 80, {"a", "Tab", "BSpace", "b", "Enter"}, "ab"},
        TypedCase{"backspace_across_rows",
                  40,
                  {std::string(45, 'x'), "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace",
                   "Enter"},
                  std::string(39, 'x')},
        TypedCase{"kill", 80, {"abc", "C-u", "x", "Enter"}, "x"},
        TypedCase{"end_of_file_inside_a_line_does_nothing", 80, {"ab", "C-d", "c", "Enter"}, "abc"},
        TypedCase{"ctrl_c_does_nothing", 80, {"a", "C-c", "b", "Enter"}, "ab"}),
    [](const auto& test) { return std::string(test.param.title); });

// UTF-8 typed at the terminal in a UTF-8 locale: each character is the
// code page 437 byte a PC keyboard gave, on every route: the screen route,
// where the program draws the keys, and the text-only and stream routes,
// where the terminal edits and echoes the line. Backspace after "é" takes
// back that one byte; what code page 437 lacks is "?".
enum class TypedRoute { kScreen, kTextOnly, kStream };

struct TypedUtf8Case {
  const char* title;
  TypedRoute route;
  std::vector<std::string> keys;  // as tmux send-keys names them, Enter at the end
  std::string stored;
  std::vector<std::string> rows;  // the screen's first rows
  std::string output;             // standard output on the stream route
};

void PrintTo(const TypedUtf8Case& c, std::ostream* os) { *os << c.title; }

class E2eTypedUtf8Test : public E2eTerminalTest,
                         public ::testing::WithParamInterface<TypedUtf8Case> {};

TEST_P(E2eTypedUtf8Test, IsCodePage437) {
  const TypedUtf8Case& c = GetParam();
  TempDir dir;
  Around around;
  if (c.route == TypedRoute::kTextOnly) around = {"TERM=dumb; export TERM", ""};
  if (c.route == TypedRoute::kStream) around = {"exec 3>&1 >out.txt", "exec 1>&3"};
  Pane pane(dir, 80, 25, "", {"con"}, around);
  ASSERT_TRUE(wait_until([&] {
    return c.route == TypedRoute::kScreen ? pane.reading_typed_keys() : pane.reading_lines();
  }));
  std::vector<std::string> keys = {"send-keys", "-t", "dirarad"};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  pane.tmux(keys);
  ASSERT_TRUE(wait_until([&] { return rows_from(pane.screen(), 0) == c.rows; }))
      << rows_from(pane.screen(), 0).size() << " rows";
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record(c.stored));
  if (c.route == TypedRoute::kStream) {
    EXPECT_EQ(dir.read("out.txt"), c.output);
  }
}

const std::string kCafeDash = "Caf\xc3\xa9 \xe2\x80\x94";

INSTANTIATE_TEST_SUITE_P(Routes, E2eTypedUtf8Test,
                         ::testing::Values(TypedUtf8Case{"screen",
                                                         TypedRoute::kScreen,
                                                         {kCafeDash, "Enter"},
                                                         "Caf\x82 ?",
                                                         {"Caf\u00e9 ?", "Caf\u00e9 ?"},
                                                         ""},
                                           TypedUtf8Case{"screen_backspace",
                                                         TypedRoute::kScreen,
                                                         {"Caf\xc3\xa9", "BSpace", "e", "Enter"},
                                                         "Cafe",
                                                         {"Cafe", "Cafe"},
                                                         ""},
                                           TypedUtf8Case{"text_only",
                                                         TypedRoute::kTextOnly,
                                                         {kCafeDash, "Enter"},
                                                         "Caf\x82 ?",
                                                         {kCafeDash, "Caf\u00e9 ?"},
                                                         ""},
                                           TypedUtf8Case{"text_only_backspace",
                                                         TypedRoute::kTextOnly,
                                                         {"Caf\xc3\xa9", "BSpace", "e", "Enter"},
                                                         "Cafe",
                                                         {"Cafe", "Cafe"},
                                                         ""},
                                           TypedUtf8Case{"stream",
                                                         TypedRoute::kStream,
                                                         {kCafeDash, "Enter"},
                                                         "Caf\x82 ?",
                                                         {kCafeDash},
                                                         "Caf\x82 ?\r\n"},
                                           TypedUtf8Case{"stream_backspace",
                                                         TypedRoute::kStream,
                                                         {"Caf\xc3\xa9", "BSpace", "e", "Enter"},
                                                         "Cafe",
                                                         {"Cafe"},
                                                         "Cafe\r\n"}),
                         [](const auto& test) { return std::string(test.param.title); });

// Lines typed while the shell still waits to start the program: the
// terminal echoes them itself, then the program reads them as typed lines,
// each with its echo below it.
TEST_F(E2eTerminalTest, TypedAheadLinesAreDrawnWithTheirEchoBelow) {
  TempDir dir;
  Pane pane(dir, 80, 25, "", {"con"}, {"while [ ! -e go ]; do sleep 0.02; done", ""});
  pane.tmux({"send-keys", "-t", "dirarad", "one", "Enter", "two", "Enter"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows("two"); }));
  dir.write("go", "");
  const std::vector<std::string> rows = {"one", "one", "two", "two"};
  ASSERT_TRUE(wait_until([&] { return holds_rows(pane.screen(), rows); }));
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("one") + tag_record("two"));
}

// Ctrl-Z while a line is typed: the terminal's own modes while the program
// is stopped, the program's again once `fg` has it go on, and the line goes
// on where it stood.
TEST_F(E2eTerminalTest, AStopWhileTypingGivesTheModesBackUntilFg) {
  TempDir dir;
  Pane pane(dir, 80, 25, "", {"con"},
            {"set -m",
             "if [ $status = 148 ]; then while [ ! -e resume ]; do sleep 0.02; done; fg; "
             "status=$?; fi"});
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  pane.tmux({"send-keys", "-t", "dirarad", "ab"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows("ab"); }));
  pane.tmux({"send-keys", "-t", "dirarad", "C-z"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows("Stopped"); }));
  EXPECT_TRUE(pane.line_modes());
  dir.write("resume", "");
  ASSERT_TRUE(wait_until([&] { return pane.reading_typed_keys(); }));
  pane.tmux({"send-keys", "-t", "dirarad", "c", "Enter"});
  ASSERT_TRUE(wait_until([&] { return pane.screen_shows("abc"); }));
  pane.tmux({"send-keys", "-t", "dirarad", "C-d"});
  ASSERT_EQ(pane.wait_for_status(), std::optional<int>(0));
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("abc"));
  EXPECT_TRUE(pane.line_modes());
}

}  // namespace
}  // namespace dirarad
