// Fault loops over the Linux mode: a whole `--linux` run in a temporary
// directory, in a child process, with its N-th host call failed, for N = 1,
// 2, 3 ... until the run completes untouched, for each errno below, once
// (transient) and from then on (persistent). A transient EINTR leaves the
// run as a clean run is. Every other run either succeeds as the clean run
// does (a failure the mode has no need of: the owner of the new file, the
// early writeback, the directory's flush after the rename), or fails with
// exit status 1 and a last line "dirarad: ...", the old output as it was
// and no new file left beside it; an output written by copy (a FIFO,
// standard output named as a descriptor) holds what was copied, a part of
// the clean run's. No run leaves an fd open, and the input is never
// changed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "linux_mode/linux_mode.h"
#include "testing/fault_loop.h"
#include "testing/host_faults.h"
#include "testing/owned_fd.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/temp_dir.h"

namespace dirarad {
namespace {

using testing::HostCall;
using testing::HostFault;
using testing::TempDir;

// Where the records go.
enum class Output {
  kTagFile,         // VARO.TAG, or through "link" to it
  kFifo,            // out.fifo, which the test reads
  kStandardOutput,  // a pipe that the test reads, named by the link "out"
};

struct LinuxScenario {
  const char* name;
  std::vector<std::string> arguments;  // after --linux
  bool old_output = true;              // VARO.TAG is there before the run
  bool tag_file = false;               // tags.txt holds tag records, for --list
  Output output = Output::kTagFile;
  // The calls that only this scenario makes, each struck in some run.
  std::vector<std::string> own_calls = {"iconv_open", "iconv"};
  // Left to the release build under the sanitizers: the table of another
  // character set makes some hundreds of iconv calls, each struck for
  // every errno, thousands of runs that take minutes there; the other
  // scenarios strike the same calls of the conversion from UTF-8.
  bool release_only = false;
};

std::ostream& operator<<(std::ostream& out, const LinuxScenario& s) { return out << s.name; }

struct LinuxErrno {
  const char* name;
  int error;
  bool transient_only = false;
};

const LinuxErrno kErrnos[] = {
    {"EINTR", EINTR, true}, {"EIO", EIO},       {"ENOSPC", ENOSPC},
    {"EACCES", EACCES},     {"ENOENT", ENOENT}, {"ENOMEM", ENOMEM},
};

// What the child hands back as it is, then the names of the calls struck.
struct ChildFigures {
  int exit_code = -1;
  std::size_t calls = 0;
  bool error_write_struck = false;  // a write to standard error failed
  bool struck_again = false;        // a later call of the struck one's kind came
  std::size_t fds_left = 0;
};

struct LinuxRun : ChildFigures {
  std::string struck;  // the calls struck, by name
  std::string errors;
  std::string output;  // what a FIFO or standard output received
};

std::size_t open_fd_count() {
  std::size_t count = 0;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.';
  ::closedir(listing);
  return count;
}

[[noreturn]] void run_child(const std::filesystem::path& directory,
                            const std::vector<std::string>& arguments, const HostFault& fault,
                            int result_fd) {
  testing::set_up_child({directory, std::nullopt, false, std::nullopt});
  alarm(60);
  std::vector<std::string> kept{"--linux"};
  kept.insert(kept.end(), arguments.begin(), arguments.end());
  std::vector<std::string_view> views(kept.begin(), kept.end());
  const std::size_t before = open_fd_count();
  ChildFigures run;
  std::vector<testing::StruckCall> struck;
  {
    testing::HostFaults faults(fault);
    run.exit_code = run_linux_mode(views);
    run.calls = faults.calls();
    struck = faults.struck();
  }
  run.fds_left = open_fd_count() - before;
  std::string names;
  for (const testing::StruckCall& call : struck) {
    names += std::string(testing::to_string(call.call)) + " ";
    if (call.call == HostCall::write && call.fd == STDERR_FILENO) run.error_write_struck = true;
  }
  run.struck_again = !struck.empty() && !struck.front().last_of_its_kind;
  std::string out(reinterpret_cast<const char*>(&run), sizeof run);
  out += names;
  testing::write_all(result_fd, out);
  _exit(0);
}

// What fd holds now, read without a wait.
std::string read_what_is_there(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string data;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

LinuxRun run_with_fault(const TempDir& dir, const LinuxScenario& scenario, const HostFault& fault) {
  testing::OwnedPipe result = testing::owned_pipe();
  testing::OwnedPipe errors = testing::owned_pipe();
  // The reader of the records, held from before the run, so that the run's
  // open for writing finds one.
  testing::OwnedPipe standard_output;
  testing::OwnedFd records;
  if (scenario.output == Output::kStandardOutput) {
    standard_output = testing::owned_pipe();
    records = std::move(standard_output.read);
  } else if (scenario.output == Output::kFifo) {
    records =
        testing::OwnedFd(::open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(standard_output.write.get() >= 0 ? standard_output.write.get() : null, STDOUT_FILENO);
    dup2(errors.write.get(), STDERR_FILENO);
    ::close(null);
    ::close(result.read.get());
    ::close(errors.read.get());
    ::close(errors.write.get());
    run_child(dir.path(), scenario.arguments, fault, result.write.get());
  }
  result.write.reset();
  errors.write.reset();
  standard_output.write.reset();
  const std::string error_bytes = testing::read_all(errors.read.get());
  const std::string bytes = testing::read_all(result.read.get());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  LinuxRun run;
  if (bytes.size() < sizeof(ChildFigures)) {
    ADD_FAILURE() << "the child handed nothing back (status " << status << ")";
    return run;
  }
  ChildFigures& figures = run;
  std::memcpy(&figures, bytes.data(), sizeof figures);
  run.struck = bytes.substr(sizeof figures);
  run.errors = error_bytes;
  if (records.get() >= 0) run.output = read_what_is_there(records.get());
  return run;
}

constexpr std::string_view kOldOutput = "the tag file as it was before the run";

// Records that --list warns of: a byte no line can hold, and a glyph that
// latin1 lacks.
std::string fault_loop_tag_file() {
  std::string file;
  for (int i = 1; i <= 20; ++i) {
    std::string text = "tag " + std::to_string(i) + " " + std::string(50, 'x');
    if (i % 7 == 0) text += std::string("\0\xb0", 2);
    file += testing::tag_record(text);
  }
  return file;
}

class LinuxModeFaultLoop {
 public:
  explicit LinuxModeFaultLoop(const LinuxScenario& scenario) : scenario_(scenario) {
    // Warnings on standard error: long taglines and characters that code
    // page 437 spells otherwise or not at all.
    list_ = scenario_.tag_file ? fault_loop_tag_file()
                               : testing::fault_loop_tagline_list("\n") +
                                     "caf\xc3\xa9 \xe2\x96\x91\n\xe6\x97\xa5\n";
    prepare();
    const LinuxRun clean = run_with_fault(dir_, scenario_, HostFault{});
    EXPECT_EQ(clean.exit_code, 0) << clean.errors;
    EXPECT_EQ(clean.fds_left, 0u);
    clean_errors_ = clean.errors;
    clean_output_ = output_of(clean);
    EXPECT_GT(clean_output_.size(), 10 * 65u);
  }

  std::optional<bool> run(std::size_t n, const LinuxErrno& e, bool persistent) {
    prepare();
    const LinuxRun run = run_with_fault(dir_, scenario_, {n, e.error, persistent});
    if (run.calls < n) return std::nullopt;
    ++runs_;
    struck_kinds_.insert(run.struck.substr(0, run.struck.find(' ')));
    SCOPED_TRACE(std::string(scenario_.name) + ", " + e.name + (persistent ? " (persistent)" : "") +
                 " from call " + std::to_string(n) + ": " + run.struck);
    EXPECT_EQ(run.fds_left, 0u) << "an fd left open";
    EXPECT_EQ(dir_.read("tags.txt"), list_) << "the input was changed";
    EXPECT_EQ(dir_.entries(), entries_after(run.exit_code == 0)) << "a new file left";
    if (e.transient_only) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.errors, clean_errors_);
      EXPECT_EQ(output_of(run), clean_output_);
      return run.struck_again;
    }
    if (run.exit_code == 0) {
      const std::string made = hidden_output(e, run);
      EXPECT_EQ(made.empty() ? output_of(run) : dir_.read(made), clean_output_);
      return run.struck_again;
    }
    EXPECT_EQ(run.exit_code, 1) << run.errors;
    if (scenario_.output != Output::kTagFile) {
      EXPECT_TRUE(clean_output_.starts_with(run.output)) << "not what was copied";
      EXPECT_EQ(dir_.read("VARO.TAG"), kOldOutput);
    } else if (scenario_.old_output) {
      EXPECT_EQ(dir_.read("VARO.TAG"), kOldOutput);
    } else {
      EXPECT_FALSE(dir_.exists("VARO.TAG"));
    }
    if (!run.error_write_struck) {
      const std::size_t start = run.errors.rfind('\n', run.errors.size() - 2);
      const std::string last = run.errors.substr(start == std::string::npos ? 0 : start + 1);
      EXPECT_TRUE(last.starts_with("dirarad: ") && last.ends_with("\n") &&
                  last.find("tagline dropped") == std::string::npos &&
                  last.find("became '?'") == std::string::npos)
          << "the last line: " << last;
    }
    return run.struck_again;
  }

  std::size_t runs() const { return runs_; }
  const std::set<std::string>& struck_kinds() const { return struck_kinds_; }

 private:
  void prepare() {
    for (const std::string& name : dir_.entries()) std::filesystem::remove(dir_ / name);
    dir_.write("tags.txt", list_);
    if (scenario_.old_output) dir_.write("VARO.TAG", std::string(kOldOutput));
    std::filesystem::create_symlink("VARO.TAG", dir_ / "link");
    if (scenario_.output == Output::kFifo) ::mkfifo((dir_ / "out.fifo").c_str(), 0666);
    // Standard output by a name in the directory: a host that hides a
    // name of the system's (/dev/stdout) must not have a file made there.
    if (scenario_.output == Output::kStandardOutput) {
      std::filesystem::create_symlink("/proc/self/fd/1", dir_ / "out");
    }
  }

  // A host that says a link or a FIFO is not there has the records made
  // where it says the name is free: the name that became a file.
  std::string hidden_output(const LinuxErrno& e, const LinuxRun& run) const {
    if (e.error != ENOENT || !run.struck.starts_with("fstatat")) return {};
    for (const char* name : {"link", "out.fifo", "out"}) {
      if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / name))) {
        return name;
      }
    }
    return {};
  }

  std::string output_of(const LinuxRun& run) const {
    return scenario_.output == Output::kTagFile ? dir_.read("VARO.TAG") : run.output;
  }

  std::vector<std::string> entries_after(bool succeeded) const {
    std::vector<std::string> entries{"VARO.TAG", "link", "tags.txt"};
    if (!scenario_.old_output && !succeeded) entries.erase(entries.begin());
    if (scenario_.output == Output::kFifo) entries.insert(entries.end() - 1, "out.fifo");
    if (scenario_.output == Output::kStandardOutput) entries.insert(entries.end() - 1, "out");
    return entries;
  }

  LinuxScenario scenario_;
  TempDir dir_;
  std::string list_;
  std::string clean_errors_;
  std::string clean_output_;
  std::size_t runs_ = 0;
  std::set<std::string> struck_kinds_;
};

class LinuxModeFaultLoopTest : public ::testing::TestWithParam<LinuxScenario> {};

TEST_P(LinuxModeFaultLoopTest, EveryHostCallFailedInTurnLosesNothing) {
#ifdef DIRARAD_SANITIZED
  if (GetParam().release_only) GTEST_SKIP() << "the release build runs this loop";
#endif
  LinuxModeFaultLoop loop(GetParam());
  if (::testing::Test::HasFailure()) return;
  for (const LinuxErrno& e : kErrnos) {
    for (std::size_t n = 1;; ++n) {
      const std::optional<bool> again = loop.run(n, e, false);
      if (::testing::Test::HasFailure()) return;
      if (!again) break;
      if (e.transient_only || !*again) continue;
      loop.run(n, e, true);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The calls go through the host's table, where a fault can strike them:
  // the descriptors' stock, the walk along the output's path, and the new
  // file's or the copy's.
  std::vector<std::string> kinds{"fcntl", "readdir", "fstatat", "openat"};
  if (GetParam().output == Output::kTagFile) {
    kinds.insert(kinds.end(), {"fchmod", "fsync", "renameat"});
  } else {
    kinds.insert(kinds.end(), {"pread", "write"});
  }
  kinds.insert(kinds.end(), GetParam().own_calls.begin(), GetParam().own_calls.end());
  for (const std::string& kind : kinds) {
    EXPECT_EQ(loop.struck_kinds().count(kind), 1u) << kind << " never struck";
  }
  std::printf("%s: %zu runs\n", GetParam().name, loop.runs());
}

INSTANTIATE_TEST_SUITE_P(
    LinuxMode, LinuxModeFaultLoopTest,
    ::testing::Values(LinuxScenario{"DefaultOutput", {"tags.txt"}},
                      LinuxScenario{"ThroughALinkVerbose",
                                    {"-v", "-o", "link", "tags.txt"},
                                    true,
                                    false,
                                    Output::kTagFile,
                                    {"iconv_open", "iconv", "readlinkat", "fstatfs"}},
                      LinuxScenario{"NewOutput", {"tags.txt"}, false},
                      LinuxScenario{
                          "ToAFifo", {"-o", "out.fifo", "tags.txt"}, true, false, Output::kFifo},
                      LinuxScenario{"ToStandardOutputByName",
                                    {"-o", "out", "tags.txt"},
                                    true,
                                    false,
                                    Output::kStandardOutput},
                      LinuxScenario{"ListToAFile",
                                    {"--list", "-o", "VARO.TAG", "tags.txt"},
                                    true,
                                    true,
                                    Output::kTagFile,
                                    {}},
                      LinuxScenario{"ListInLatin1ThroughALink",
                                    {"--list", "--encoding=latin1", "-v", "-o", "link", "tags.txt"},
                                    true,
                                    true,
                                    Output::kTagFile,
                                    {"iconv_open", "iconv", "readlinkat", "fstatfs"},
                                    true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace dirarad
