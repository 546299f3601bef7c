// The built program against files that other programs play tricks with:
// FIFOs and pipes given by name, a tag file that another run holds, and a
// host that gives little memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/address_space_sweep.h"
#include "testing/process.h"
#include "testing/pseudo_terminal.h"
#include "testing/records.h"
#include "testing/report_line.h"
#include "testing/terminal_run.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::report_pattern;
using testing::rumours_record;
using testing::run_dirarad;
using testing::RunOptions;
using testing::RunResult;
using testing::tag_record;
using testing::TempDir;

const std::string kOldTag = tag_record("Old tagline");
const std::string kRumours = rumours_record("One") + rumours_record("Two");
const std::string kRumoursConsole = "One\r\nTwo\r\n\r\n";
const std::string kRumoursTag = tag_record("One") + tag_record("Two") + tag_record("");

void expect_output(const RunResult& result, const std::string& console,
                   const std::optional<std::string>& message) {
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  if (!message) {
    EXPECT_EQ(result.output, console);
    return;
  }
  ASSERT_EQ(result.output.substr(0, console.size()), console) << result.output;
  EXPECT_TRUE(std::regex_match(result.output.substr(console.size()), report_pattern(*message)))
      << result.output;
}

std::optional<std::string> read_if_there(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A FIFO in the working directory whose other side the test plays.
class Fifo {
 public:
  explicit Fifo(fs::path path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  ~Fifo() {
    // A writer that the run never met is let go.
    if (writer_ > 0) {
      kill(writer_, SIGKILL);
      while (waitpid(writer_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (reader_ >= 0) ::close(reader_);
  }

  // Sends bytes once a reader has opened it, then closes: from a process
  // of its own, so that no thread of this program is in the middle of
  // anything when the run is forked.
  void send(const std::string& bytes) {
    writer_ = fork();
    if (writer_ != 0) return;
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd >= 0) testing::write_all(fd, bytes);
    _exit(0);
  }
  // Holds a read end open, and reads nothing.
  void hold_a_reader() { reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK); }

 private:
  fs::path path_;
  pid_t writer_ = -1;
  int reader_ = -1;
};

using Fifos = std::vector<std::unique_ptr<Fifo>>;

struct FifoCase {
  const char* title;
  // The FIFOs, the files and the links of the working directory.
  std::function<void(const TempDir&, Fifos&)> set_up;
  std::vector<std::string> arguments;
  std::optional<std::string> standard_input;  // else /dev/null
  std::string console;
  std::optional<std::string> message;
  std::optional<std::string> tag;  // the regular file VARO.TAG at the end; none: no such file
};

std::ostream& operator<<(std::ostream& out, const FifoCase& c) { return out << c.title; }

void old_tag(const TempDir& dir) { dir.write("VARO.TAG", kOldTag); }
void only_old_tag(const TempDir& dir, Fifos&) { old_tag(dir); }

Fifo& fifo_in(const TempDir& dir, Fifos& fifos, const std::string& name) {
  return *fifos.emplace_back(std::make_unique<Fifo>(dir / name));
}

class FifoEndToEndTest : public ::testing::TestWithParam<FifoCase> {};

// None of these waits for ever: a hang is the fault they catch.
TEST_P(FifoEndToEndTest, NeverWaitsForItself) {
  const FifoCase& c = GetParam();
  TempDir dir;
  Fifos fifos;
  c.set_up(dir, fifos);
  RunOptions options = testing::run_in(dir);
  options.standard_input = c.standard_input;

  const RunResult result = run_dirarad(c.arguments, options);

  expect_output(result, c.console, c.message);
  EXPECT_EQ(read_if_there(dir / "VARO.TAG"), c.tag);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FifoEndToEndTest,
    ::testing::Values(FifoCase{"rumours_from_a_fifo_by_name",
                               [](const TempDir& dir, auto& fifos) {
                                 old_tag(dir);
                                 fifo_in(dir, fifos, "r.bbs").send(kRumours);
                               },
                               {"r.bbs", "/e"},
                               std::nullopt,
                               kRumoursConsole,
                               std::nullopt,
                               kRumoursTag},
                      FifoCase{"rumours_from_a_fifo_whose_writer_sends_nothing",
                               [](const TempDir& dir, auto& fifos) {
                                 old_tag(dir);
                                 fifo_in(dir, fifos, "r.bbs").send("");
                               },
                               {"r.bbs", "/e"},
                               std::nullopt,
                               "\r\n",
                               std::nullopt,
                               tag_record("")},
                      FifoCase{"rumours_from_the_standard_input_by_name",
                               only_old_tag,
                               {"/dev/stdin", "/e"},
                               kRumours,
                               kRumoursConsole,
                               std::nullopt,
                               kRumoursTag},
                      FifoCase{"a_tagline_list_from_the_standard_input_by_name",
                               only_old_tag,
                               {"/dev/stdin"},
                               "Hello\r\nWorld\r\n",
                               "Hello\r\nWorld\r\n",
                               std::nullopt,
                               tag_record("Hello") + tag_record("World")},
                      FifoCase{"a_tag_file_that_is_a_fifo_without_a_reader",
                               [](const TempDir& dir, auto& fifos) {
                                 dir.write("tags.txt", "Hello\r\n");
                                 fifo_in(dir, fifos, "VARO.TAG");
                               },
                               {"tags.txt"},
                               std::nullopt,
                               "",
                               "Device unavailable",
                               std::nullopt},
                      FifoCase{"a_tag_file_that_is_a_fifo_with_a_reader",
                               [](const TempDir& dir, auto& fifos) {
                                 dir.write("tags.txt", "Hello\r\n");
                                 fifo_in(dir, fifos, "VARO.TAG").hold_a_reader();
                               },
                               {"tags.txt"},
                               std::nullopt,
                               "Hello\r\n",
                               "Path/File access error",
                               std::nullopt},
                      FifoCase{"a_tag_file_that_links_to_the_rumours_fifo",
                               [](const TempDir& dir, auto& fifos) {
                                 fifo_in(dir, fifos, "r.bbs");
                                 fs::create_symlink("r.bbs", dir / "VARO.TAG");
                               },
                               {"r.bbs", "/e"},
                               std::nullopt,
                               "",
                               "File already open",
                               std::nullopt},
                      FifoCase{"a_tag_file_that_links_to_the_tagline_fifo",
                               [](const TempDir& dir, auto& fifos) {
                                 fifo_in(dir, fifos, "tags.txt");
                                 fs::create_symlink(dir / "tags.txt", dir / "VARO.TAG");
                               },
                               {"tags.txt"},
                               std::nullopt,
                               "",
                               "File already open",
                               std::nullopt}));

// Whether a program holds an exclusive flock on the file, as the host's
// lock table tells it, without taking the lock to find out.
bool locked(const fs::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("FLOCK") != std::string::npos && line.find("WRITE") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(TagFileLockTest, ARunRefusesATagFileThatAnotherHoldsAndCutsNothing) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"tags.txt"}, std::vector<std::string>{"r.bbs", "/e"}}) {
    TempDir dir;
    dir.write("tags.txt", "Hello\r\n");
    dir.write("r.bbs", kRumours);
    dir.write("VARO.TAG", kOldTag);
    const int holder = ::open((dir / "VARO.TAG").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    const RunResult result = run_dirarad(arguments, testing::run_in(dir));

    expect_output(result, "", "Permission denied");
    EXPECT_EQ(dir.read("VARO.TAG"), kOldTag);
    ::close(holder);
    // Once it is free, a run converts.
    EXPECT_EQ(run_dirarad(arguments, testing::run_in(dir)).output.substr(0, 3),
              arguments.size() == 1 ? "Hel" : "One");
  }
}

TEST(TagFileLockTest, ASecondRunInTheDirectoryLeavesTheFirstRunsTagFileWhole) {
  TempDir dir;
  dir.write("VARO.TAG", kOldTag);
  dir.write("other.txt", "Other\r\n");
  Fifo input(dir / "tags.txt");
  RunResult first;
  // The first run holds its tag file while it waits for its input.
  std::thread first_run([&] { first = run_dirarad({"tags.txt"}, testing::run_in(dir)); });
  ASSERT_TRUE(testing::wait_until([&] { return locked(dir / "VARO.TAG"); }));

  const RunResult second = run_dirarad({"other.txt"}, testing::run_in(dir));
  input.send("Hello\r\nWorld\r\n");
  first_run.join();

  expect_output(second, "", "Permission denied");
  expect_output(first, "Hello\r\nWorld\r\n", std::nullopt);
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("Hello") + tag_record("World"));
}

// A name that leads to a terminal is no tag file: records, escape bytes
// of the list among them, went raw to the terminal.
TEST(TagFileAtATerminalTest, IsRefusedForAccessAndNothingReachesTheTerminal) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"tags.txt"}, std::vector<std::string>{"r.bbs", "/e"}}) {
    TempDir dir;
    dir.write("tags.txt", "Hello\r\n\x1b]2;a title\x07\r\n");
    dir.write("r.bbs", kRumours);
    testing::PseudoTerminal terminal = testing::open_pseudo_terminal();
    fs::create_symlink(terminal.slave_name, dir / "VARO.TAG");

    const RunResult result = run_dirarad(arguments, testing::run_in(dir));

    expect_output(result, "", "Path/File access error");
    // All that reached the terminal comes before the mark written after the
    // run.
    testing::write_all(terminal.slave.get(), testing::kEndMark);
    EXPECT_EQ(testing::read_until(terminal.master.get(), testing::kEndMark), testing::kEndMark);
  }
}

struct MemoryCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string input_name;
  std::string input;
  std::string console;  // of a whole run
  std::string tag;
};

std::ostream& operator<<(std::ostream& out, const MemoryCase& c) { return out << c.title; }

class AddressSpaceSweepTest : public ::testing::TestWithParam<MemoryCase> {};

// Every limit gives a whole run, a report of 7 "Out of memory" that left
// the old tag file byte for byte, or a program that never started; no
// limit aborts the program or leaves its tag file cut.
TEST_P(AddressSpaceSweepTest, EveryLimitGivesAWholeRunOrOutOfMemoryWithTheOldTagFile) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here";
#endif
  const MemoryCase& c = GetParam();
  TempDir dir;
  dir.write(c.input_name, c.input);
  const auto run_under = [&](long limit) {
    dir.write("VARO.TAG", kOldTag);
    RunOptions options = testing::run_in(dir);
    options.address_space_limit = limit;
    const RunResult result = run_dirarad(c.arguments, options);
    const std::string tag = dir.read("VARO.TAG");
    if (result.exit_code == 0 && result.output == c.console && tag == c.tag) {
      return testing::Outcome::kWhole;
    }
    if (result.exit_code == 0 && tag == kOldTag &&
        std::regex_match(result.output, report_pattern("Out of memory"))) {
      return testing::Outcome::kOutOfMemory;
    }
    if (result.exit_code == 127 && result.output.empty() && tag == kOldTag) {
      return testing::Outcome::kNeverStarted;
    }
    ADD_FAILURE() << "limit " << limit << ": exit " << result.exit_code << ", signal "
                  << result.signal << ", output " << ::testing::PrintToString(result.output)
                  << ", errors " << result.errors << ", tag file of " << tag.size() << " bytes";
    return testing::Outcome::kOther;
  };
  const testing::SweepResult sweep = testing::sweep_address_space(run_under);
  if (sweep.other_seen) return;
  // The usage screen takes no buffers: it runs wherever the program starts.
  EXPECT_EQ(sweep.out_of_memory_seen, !c.arguments.empty());
  EXPECT_NE(sweep.whole_from, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressSpaceSweepTest,
    ::testing::Values(
        MemoryCase{"tagline_list_with_a_longest_tagline",
                   {"tags.txt"},
                   "tags.txt",
                   std::string(32767, 'x') + "\r\nHello\r\n",
                   "Hello\r\n",
                   tag_record("Hello")},
        MemoryCase{"rumours", {"r.bbs", "/e"}, "r.bbs", kRumours, kRumoursConsole, kRumoursTag},
        MemoryCase{"usage_screen", {}, "tags.txt", "", testing::usage_screen_text(), kOldTag}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
