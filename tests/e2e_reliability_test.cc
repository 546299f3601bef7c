// The promise that a failure never costs data, on the real host: a full
// disk mid-record, a standard output that is gone, Ctrl-C during a long
// conversion, files the user may not touch, and a run under valgrind.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"
#include "testing/waiting.h"

namespace dirarad {
namespace {

using testing::report_pattern;
using testing::rumours_record;
using testing::run_dirarad;
using testing::run_in;
using testing::RunOptions;
using testing::tag_record;
using testing::TempDir;

// A list of n taglines and the tag file it converts to.
struct List {
  std::string text;
  std::string tag_file;
  std::string echo;
};

List list_of(int n) {
  List list;
  for (int i = 1; i <= n; ++i) {
    const std::string tagline = "tagline number " + std::to_string(i);
    list.text += tagline + "\r\n";
    list.tag_file += tag_record(tagline);
    list.echo += tagline + "\r\n";
  }
  return list;
}

TEST(Reliability, AFullDiskMidRecordKeepsTheRecordsBeforeAndThePartThatFitted) {
  TempDir dir;
  const List list = list_of(10);
  dir.write("TAGS.TXT", list.text);
  RunOptions options = run_in(dir);
  options.file_size_limit = 3 * 65 + 20;
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file.substr(0, 3 * 65 + 20));
  const std::string echoed =
      "tagline number 1\r\ntagline number 2\r\ntagline number 3\r\ntagline number 4\r\n";
  ASSERT_EQ(result.output.substr(0, echoed.size()), echoed);
  EXPECT_TRUE(std::regex_match(result.output.substr(echoed.size()), report_pattern("Disk full")))
      << result.output;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.read("TAGS.TXT"), list.text);
}

TEST(Reliability, AClosedStandardOutputLosesOnlyTheText) {
  TempDir dir;
  const List list = list_of(200);
  dir.write("TAGS.TXT", list.text);
  RunOptions options = run_in(dir);
  options.close_standard_output = true;
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file);
  EXPECT_EQ(dir.read("TAGS.TXT"), list.text);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"TAGS.TXT", "VARO.TAG"}));
}

TEST(Reliability, AClosedPipeLosesOnlyTheText) {
  TempDir dir;
  const List list = list_of(5000);
  dir.write("TAGS.TXT", list.text);
  RunOptions options = run_in(dir);
  options.standard_output_to_closed_pipe = true;
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file);
}

TEST(Reliability, CtrlCDuringALongConversionDoesNotStopIt) {
  TempDir dir;
  const List list = list_of(200000);
  dir.write("TAGS.TXT", list.text);
  RunOptions options = run_in(dir);
  options.signal_on_output = SIGINT;
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, list.echo);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file);
}

class Unprivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() == 0) {
      user_ = testing::unprivileged_user();
      if (!user_) GTEST_SKIP() << "no unprivileged user to run as";
    }
  }
  RunOptions as_user(const TempDir& dir) const {
    RunOptions options = run_in(dir);
    options.user = user_;
    return options;
  }
  std::optional<uid_t> user_;
};

TEST_F(Unprivileged, AnUnreadableInputLeavesTheTagFileAlone) {
  TempDir dir;
  dir.write("TAGS.TXT", "secret\r\n");
  dir.write("VARO.TAG", "kept");
  std::filesystem::permissions(dir / "TAGS.TXT", std::filesystem::perms::none);
  std::filesystem::permissions(dir / "VARO.TAG", std::filesystem::perms::all);
  const auto result = run_dirarad({"tags.txt"}, as_user(dir));
  EXPECT_TRUE(std::regex_match(result.output, report_pattern("Path/File access error")))
      << result.output;
  EXPECT_EQ(dir.read("VARO.TAG"), "kept");
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(Unprivileged, AReadOnlyTagFileKeepsItsContent) {
  TempDir dir;
  dir.write("TAGS.TXT", "one\r\n");
  dir.write("VARO.TAG", "kept");
  std::filesystem::permissions(dir / "TAGS.TXT", std::filesystem::perms::all);
  std::filesystem::permissions(dir / "VARO.TAG", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  const auto result = run_dirarad({"tags.txt"}, as_user(dir));
  EXPECT_TRUE(std::regex_match(result.output, report_pattern("Path/File access error")))
      << result.output;
  EXPECT_EQ(dir.read("VARO.TAG"), "kept");
}

TEST(Reliability, TheTagFileOnTheStandardInputOfConIsNeverCut) {
  TempDir dir;
  dir.write("VARO.TAG", "keep me\r\n");
  RunOptions options = run_in(dir);
  options.standard_input_file = dir / "VARO.TAG";
  const auto result = run_dirarad({"con"}, options);
  EXPECT_TRUE(std::regex_match(result.output, report_pattern("File already open")))
      << result.output;
  EXPECT_EQ(dir.read("VARO.TAG"), "keep me\r\n");

  // Through a link to the list, the list itself is what would be lost.
  TempDir other;
  other.write("tags.txt", "one\r\ntwo\r\n");
  std::filesystem::create_symlink("tags.txt", other / "VARO.TAG");
  options = run_in(other);
  options.standard_input_file = other / "tags.txt";
  const auto linked = run_dirarad({"con", "/e"}, options);
  EXPECT_TRUE(std::regex_match(linked.output, report_pattern("File already open")))
      << linked.output;
  EXPECT_EQ(other.read("tags.txt"), "one\r\ntwo\r\n");
}

TEST(Reliability, StandardOutputIntoTheTagFileMeetsTheRecordsAsOnDos) {
  TempDir dir;
  dir.write("TAGS.TXT", "Hello\r\nWorld\r\n");
  RunOptions options = run_in(dir);
  options.standard_output_file = dir / "VARO.TAG";
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.exit_code, 0);
  // Record 1 covers the first echo; the second echo lands where standard
  // output stood, over record 1's spaces; record 2 follows.
  EXPECT_EQ(dir.read("VARO.TAG"), "Hello  World\r\n" + std::string(51, ' ') + tag_record("World"));
}

// CON reads the file that standard output adds to: the converter meets its
// own echoes, as DOS did, until the file-size limit ends it.
TEST(Reliability, ConReadingWhatStandardOutputWritesMeetsItsOwnText) {
  std::string files[2];
  std::string tag_files[2];
  for (const bool write_through : {false, true}) {
    TempDir dir;
    dir.write("f", "alpha\r\nbeta\r\n");
    RunOptions options = run_in(dir);
    options.standard_input_file = dir / "f";
    options.standard_output_file = dir / "f";
    options.append_standard_output = true;
    options.file_size_limit = 2048;
    options.write_through = write_through;
    run_dirarad({"con"}, options);
    files[write_through ? 1 : 0] = dir.read("f");
    tag_files[write_through ? 1 : 0] = dir.read("VARO.TAG");
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(tag_files[0], tag_files[1]);
  EXPECT_EQ(tag_files[0].size(), 2048u);
}

TEST(Reliability, AStandardOutputLeftNonBlockingLosesNothing) {
  TempDir dir;
  const List list = list_of(30000);
  dir.write("TAGS.TXT", list.text);
  RunOptions options = run_in(dir);
  options.slow_non_blocking_output = true;
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.output, list.echo);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file);
}

// A read-only file system stands for a write-protected disk: a file on it
// opens for writing as DOS opens one, and only a write meets the
// protection.
class ReadOnlyFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::can_mount_file_systems()) {
      GTEST_SKIP() << "needs root and a mount namespace to mount a read-only file system";
    }
    std::filesystem::create_directory(dir_ / "ro");
    std::filesystem::create_directory(dir_ / "files");
  }
  // Runs the program with dir/ro a read-only copy of dir/files, in the
  // directory named.
  testing::RunResult run(const std::vector<std::string>& arguments, const std::string& where) {
    RunOptions options = run_in(dir_);
    const std::string ro = (dir_ / "ro").string();
    options.wrapper = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                       "mount -t tmpfs none " + ro + " && cp -a " + (dir_ / "files").string() +
                           "/. " + ro + " && mount -o remount,ro " + ro + " && cd " +
                           (dir_ / where).string() + " && exec \"$0\" \"$@\""};
    return run_dirarad(arguments, options);
  }
  TempDir dir_;
};

TEST_F(ReadOnlyFileSystem, ARumoursFileOnItIsReadNormally) {
  dir_.write("files/RUMOURS.BBS", rumours_record("rumor"));
  const auto result = run({"ro/rumours.bbs", "/e"}, ".");
  EXPECT_EQ(result.output, "rumor\r\n\r\n") << result.errors;
  EXPECT_EQ(dir_.read("VARO.TAG"), tag_record("rumor") + tag_record(""));
}

TEST_F(ReadOnlyFileSystem, ATagFileOnItIsRefusedAtTheCut) {
  dir_.write("files/VARO.TAG", "kept");
  dir_.write("files/TAGS.TXT", "one\r\n");
  const auto result = run({"tags.txt"}, "ro");
  EXPECT_TRUE(std::regex_match(result.output, report_pattern("Permission denied")))
      << result.output << result.errors;
}

// The bytes that the program sends through the pipe: read until size of
// them have come, or until the program waits for input that has not come
// (from input, the other end of its standard input) without having sent
// them.
std::string read_until_sent_or_waiting(int fd, std::size_t size, pid_t program, int input) {
  std::string got;
  const auto take = [&] {
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
  };
  testing::wait_until([&] {
    take();
    if (got.size() >= size) return true;
    if (!testing::waits_for_input(program, input)) return false;
    take();  // what it wrote before it went to sleep
    return true;
  });
  return got;
}

// A program on the other side of the pipes that waits for each echo before
// it sends the next line: what was written reaches it before the converter
// waits for more input.
TEST(Reliability, EachEchoReachesAPipeBeforeTheNextLineIsAwaited) {
  TempDir dir;
  int to_program[2];
  int from_program[2];
  ASSERT_EQ(pipe(to_program), 0);
  ASSERT_EQ(pipe(from_program), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_program[0], STDIN_FILENO);
    dup2(from_program[1], STDOUT_FILENO);
    for (const int fd : {to_program[0], to_program[1], from_program[0], from_program[1]})
      ::close(fd);
    testing::set_up_child({dir.path(), std::nullopt, false, std::nullopt});
    const std::string binary = testing::dirarad_binary().string();
    execl(binary.c_str(), binary.c_str(), "con", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(to_program[0]);
  ::close(from_program[1]);
  fcntl(from_program[0], F_SETFL, fcntl(from_program[0], F_GETFL) | O_NONBLOCK);
  for (const std::string line : {"first", "second"}) {
    const std::string sent = line + "\r\n";
    ASSERT_EQ(::write(to_program[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(read_until_sent_or_waiting(from_program[0], sent.size(), pid, to_program[1]), sent);
  }
  ::close(to_program[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ::close(from_program[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.read("VARO.TAG"), tag_record("first") + tag_record("second"));
}

TEST(Reliability, ARunUnderValgrindIsClean) {
#ifdef DIRARAD_SANITIZED
  GTEST_SKIP() << "valgrind runs the build without the sanitizers";
#endif
  const std::filesystem::path valgrind = "/usr/bin/valgrind";
  if (!std::filesystem::exists(valgrind)) GTEST_SKIP() << "valgrind is not installed";
  TempDir dir;
  const List list = list_of(50);
  dir.write("TAGS.TXT", list.text + std::string(100, 'x') + "\r\n");
  RunOptions options = run_in(dir);
  options.wrapper = {valgrind.string(),
                     "--quiet",
                     "--error-exitcode=99",
                     "--leak-check=full",
                     "--errors-for-leak-kinds=all",
                     "--show-leak-kinds=all"};
  const auto result = run_dirarad({"tags.txt"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, list.echo);
  EXPECT_EQ(dir.read("VARO.TAG"), list.tag_file);
  const auto failing = run_dirarad({"missing.txt"}, options);
  EXPECT_EQ(failing.exit_code, 0) << failing.errors;
  // The hint for the missing input alone: one line, nothing of valgrind's.
  EXPECT_TRUE(failing.errors.starts_with("dirarad: cannot open ")) << failing.errors;
  EXPECT_EQ(failing.errors.find('\n'), failing.errors.size() - 1) << failing.errors;
}

}  // namespace
}  // namespace dirarad
