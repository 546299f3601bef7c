// Fault loops over the real Linux layer: a whole conversion through
// LinuxDos in a temporary directory, in a child process, with its N-th
// host call failed, for N = 1, 2, 3 ... until the run completes untouched,
// for each errno a host meets, once (transient) and from then on
// (persistent). A transient EINTR or EAGAIN leaves the run as a clean run
// is. After every other run: each DOS call that failed failed as the errno
// table makes that errno; the report is the one the run-time error rules
// give for the failure the services met; the tag file holds exactly the
// records written before the failure (or is as the open left it); the input
// is untouched; no host fd is left open; and the terminal is given back.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dos/dos.h"
#include "platform/host/signals.h"
#include "platform/linux_dos/host_files.h"
#include "platform/terminal/host_output.h"
#include "testing/fault_loop.h"
#include "testing/host_fault_run.h"
#include "testing/owned_fd.h"
#include "testing/process.h"
#include "testing/pseudo_terminal.h"
#include "testing/temp_dir.h"
#include "testing/terminal_run.h"
#include "testing/terminal_screen.h"

// Each run forks this program: under AddressSanitizer a small quarantine
// of freed memory keeps what each fork copies small (a full one grows it to
// 200 MB and makes each fork take tens of milliseconds).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
#endif

namespace dirarad {
namespace {

using testing::DosCallKind;
using testing::DosEvent;
using testing::DosFailures;
using testing::HostFault;
using testing::HostRunResult;
using testing::HostRunSetup;
using testing::is_failure;
using testing::is_short_write;
using testing::kOldTagFile;
using testing::StruckCall;
using testing::TempDir;

constexpr std::size_t kRecordLength = 65;

struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  bool rumours = false;
  bool through_con = false;
  bool at_terminal = false;
  bool fifo = false;  // the input is a FIFO by name, that the test writes into
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

testing::LoopInput input_of(const Scenario& s) { return {s.rumours, s.through_con}; }

struct ErrnoClass {
  const char* name;
  int error;
  bool transient_only = false;  // a host makes the call again, so the run goes on as it was
};

// Those that the host's rules and the layer's errno table name, and EXDEV,
// which neither names.
const std::vector<ErrnoClass>& errno_classes() {
  static const std::vector<ErrnoClass> classes = {
      {"EINTR", EINTR, true},
      {"EAGAIN", EAGAIN, true},
      {"EIO", EIO},
      {"ENOSPC", ENOSPC},
      {"EDQUOT", EDQUOT},
      {"EFBIG", EFBIG},
      {"EACCES", EACCES},
      {"EPERM", EPERM},
      {"EISDIR", EISDIR},
      {"EROFS", EROFS},
      {"ENXIO", ENXIO},
      {"ENODEV", ENODEV},
      {"ENOMEDIUM", ENOMEDIUM},
      {"EMEDIUMTYPE", EMEDIUMTYPE},
      {"EMFILE", EMFILE},
      {"ENFILE", ENFILE},
      {"ENOMEM", ENOMEM},
      {"ENOENT", ENOENT},
      {"ENOTDIR", ENOTDIR},
      {"ENAMETOOLONG", ENAMETOOLONG},
      {"ELOOP", ELOOP},
      {"EXDEV", EXDEV},
  };
  return classes;
}

// What the errno tables make of a host failure: a critical error, a write
// that stops short on a full disk, or a DOS error and its extended error.
std::optional<std::uint8_t> critical_code_of(int error) {
  switch (error) {
    case EROFS:
      return critical_code::kWriteProtected;
    case ENXIO:
    case ENODEV:
      return critical_code::kUnknownUnit;
    case ENOMEDIUM:
      return critical_code::kDriveNotReady;
    case EMEDIUMTYPE:
      return critical_code::kUnknownMedia;
    case EIO:
      return critical_code::kGeneralFailure;
    default:
      return std::nullopt;
  }
}

bool is_full_disk(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::pair<std::uint16_t, std::uint16_t> dos_error_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return {dos_error::kAccessDenied, dos_error::kCannotMakeDirectoryEntry};
    case EMFILE:
    case ENFILE:
      return {dos_error::kTooManyOpenFiles, dos_error::kTooManyOpenFiles};
    case ENOMEM:
      return {8, 8};
    case ENOENT:
      return {dos_error::kFileNotFound, dos_error::kFileNotFound};
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {dos_error::kPathNotFound, dos_error::kPathNotFound};
    // EACCES, EPERM and EISDIR, and every errno the table does not name.
    default:
      return {dos_error::kAccessDenied, dos_error::kAccessDenied};
  }
}

// The clean run's own failure when there is no tag file: the open for
// output does not find it, and creates it.
bool misses_the_tag_file(const DosEvent& e, bool tag_file_there) {
  return !tag_file_there && e.kind == DosEvent::Kind::kCall && e.call == DosCallKind::kOpen &&
         e.names_tag_file && e.result.error == dos_error::kFileNotFound;
}

// Empty when the failure is what the tables make of the errno.
std::string against_the_tables(int error, const DosEvent& e) {
  const auto critical = critical_code_of(error);
  const std::pair<std::uint16_t, std::uint16_t> expected = dos_error_of(error);
  const auto critical_as_expected = [&](const CriticalError& c) -> std::string {
    if (!critical) return "a critical error for an errno that is none";
    if (c.code != *critical) return "critical code " + std::to_string(c.code);
    return "";
  };
  const auto error_as_expected = [&](const DosResult& result, std::uint16_t ext) -> std::string {
    if (result.error == dos_error::kFailOnCriticalError && critical) return "";
    if (result.error != expected.first || ext != expected.second) {
      return "DOS error " + std::to_string(result.error) + " extended " + std::to_string(ext);
    }
    return "";
  };
  switch (e.kind) {
    case DosEvent::Kind::kCritical:
      return critical_as_expected(e.critical);
    case DosEvent::Kind::kLateFailure:
      if (e.late_critical) return critical_as_expected(e.critical);
      if (e.result.ok())
        return is_full_disk(error) ? "" : "a short write for an errno that is none";
      return error_as_expected(e.result, e.extended);
    case DosEvent::Kind::kCall:
      break;
  }
  // A working directory the host cannot name is a drive DOS does not know.
  if (e.call == DosCallKind::kCurrentDirectory) {
    return e.result.error == dos_error::kInvalidDrive ? "" : "current directory refused otherwise";
  }
  if (is_short_write(e))
    return is_full_disk(error) ? "" : "a short write for an errno that is none";
  return error_as_expected(e.result, e.extended);
}

std::string describe(const std::vector<StruckCall>& struck) {
  std::string text;
  for (const StruckCall& call : struck) {
    if (!text.empty()) text += ", ";
    text += std::string(testing::to_string(call.call));
    if (!call.file.empty()) text += " of " + call.file;
  }
  return text;
}

// The other side of a FIFO that the runs read by its name: a writer that,
// each time a reader opens the FIFO, opens it for writing, sends the input
// to the first reader since the FIFO was made, and closes it, so that
// every later reader meets the end of the data. A process of its own,
// forked before any run, so that no thread of this program is in the
// middle of anything when a run is forked and no run's pipe is held open
// by it; it learns of each open from inotify, and never waits in an open
// itself. (A writer that opened the FIFO again as soon as it had closed it
// found the reader still there, and went round and round: each of its
// opens held the reader's end of the data back, so that the run ended only
// once the reader had looked between a close and the next open, with the
// writer taking a processor from the run all the while.)
class FifoWriter {
 public:
  FifoWriter(const std::filesystem::path& fifo, const std::string& bytes)
      : told_(testing::owned_pipe()) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) serve(fifo, bytes, told_.write.get());
    told_.write.reset();
    wait_for_word();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  // Once the FIFO is made again, before a run: waits until the writer has
  // seen it made, and so every open of the one before, which a run that had
  // gone before it came to would otherwise have it serve the next run for.
  void wait_until_seen_made() { wait_for_word(); }

 private:
  // Tells told once it watches the FIFO's directory, and each time it sees
  // the FIFO made.
  [[noreturn]] static void serve(const std::filesystem::path& fifo, const std::string& bytes,
                                 int told) {
    // A run that stopped reading loses the rest.
    std::signal(SIGPIPE, SIG_IGN);
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0 ||
        inotify_add_watch(events, fifo.parent_path().c_str(), IN_CREATE | IN_OPEN) < 0) {
      _exit(1);
    }
    testing::write_all(told, "w");
    const std::string name = fifo.filename().string();
    bool first = true;
    // The writer's own opens, told like a reader's, that are yet to come.
    std::size_t own_opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(events, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || name != event->name) continue;
        if ((event->mask & IN_CREATE) != 0) {
          first = true;
          own_opens = 0;
          testing::write_all(told, "m");
          continue;
        }
        if (own_opens > 0) {
          --own_opens;
          continue;
        }
        // None when the reader has gone already.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) continue;
        ++own_opens;
        if (first && ::fcntl(fd, F_SETFL, 0) == 0) testing::write_all(fd, bytes);
        first = false;
        ::close(fd);
      }
    }
  }

  void wait_for_word() {
    char word = 0;
    if (::read(told_.read.get(), &word, 1) != 1)
      throw std::runtime_error("the FIFO's writer ended");
  }

  testing::OwnedPipe told_;
  pid_t pid_ = -1;
};

class HostFaultLoop {
 public:
  explicit HostFaultLoop(const Scenario& scenario) : scenario_(scenario) {
    setup_.directory = dir_.path();
    setup_.arguments = scenario.arguments;
    setup_.at_terminal = scenario.at_terminal;
    input_ = scenario.rumours ? testing::fault_loop_rumours_file()
                              : testing::fault_loop_tagline_list(
                                    scenario.through_con && scenario.at_terminal ? "\n" : "\r\n");
    if (scenario.through_con) setup_.standard_input = input_;
    if (scenario.fifo) fifo_writer_.emplace(dir_ / input_name(), input_);
    prepare();
    const HostRunResult clean = run_with_host_fault(setup_, HostFault{});
    clean_output_ = clean.output;
    clean_tag_file_ = dir_.read(tag_name());
    EXPECT_FALSE(clean.reported);
    EXPECT_EQ(clean_tag_file_.size() % kRecordLength, 0u);
    EXPECT_GT(clean_tag_file_.size(), 10 * kRecordLength);
    EXPECT_TRUE(clean.fds_left.empty());
    const DosFailures failures(input_of(scenario_), clean.events, clean.events_before_report);
    EXPECT_FALSE(failures.effective()) << describe(clean.events[*failures.effective()]);
  }

  // Fails the n-th host call that the errno can strike and, when
  // persistent, every later one of its kind; nullopt once the run made
  // fewer such calls than n, else whether a later call of the struck one's
  // kind came.
  std::optional<bool> run(std::size_t n, const ErrnoClass& errno_class, bool persistent) {
    prepare();
    const HostRunResult run =
        run_with_host_fault(setup_, HostFault{n, errno_class.error, persistent});
    if (run.calls < n) return std::nullopt;
    ++struck_;
    const bool kind_came_again = !run.struck.front().last_of_its_kind;
    SCOPED_TRACE(std::string(scenario_.name) + ", " + errno_class.name +
                 (persistent ? " (persistent)" : "") + " from call " + std::to_string(n) + ": " +
                 describe(run.struck));
    EXPECT_TRUE(run.fds_left.empty()) << "left open: " << run.fds_left.front();
    if (!scenario_.through_con && !scenario_.fifo) {
      EXPECT_EQ(dir_.read(input_name()), input_) << "the input was changed";
    }
    if (errno_class.transient_only) {
      EXPECT_FALSE(run.reported);
      EXPECT_TRUE(run.output == clean_output_) << "the run is not as a clean run";
      EXPECT_EQ(dir_.read(tag_name()), clean_tag_file_);
      if (scenario_.at_terminal) check_terminal(run, true);
      return kind_came_again;
    }
    const DosFailures failures(input_of(scenario_), run.events, run.events_before_report);
    // A failure that a host call's failure made (not one that follows from
    // it, such as a read refused on a handle the access ladder opened for
    // writing) is the errno's.
    for (std::size_t i = 0; i < run.events_before_report; ++i) {
      const DosEvent& e = run.events[i];
      if (!is_failure(e) || !e.host_failed || misses_the_tag_file(e, tag_file_there())) continue;
      const std::string mismatch = against_the_tables(errno_class.error, e);
      EXPECT_TRUE(mismatch.empty()) << describe(e) << ": " << mismatch;
    }
    if (failures.effective()) {
      const DosEvent& effective = run.events[*failures.effective()];
      EXPECT_EQ(run.reported, failures.number()) << "the failure: " << describe(effective);
    } else {
      EXPECT_FALSE(run.reported) << "a report without a failure: " << int{*run.reported};
    }
    check_tag_file(run, failures);
    if (scenario_.at_terminal) check_terminal(run, false);
    return kind_came_again;
  }

  std::size_t struck() const { return struck_; }

 private:
  // List runs find an old tag file, by its name upper-cased; rumours runs
  // find none, and create it.
  bool tag_file_there() const { return !scenario_.rumours; }
  std::string input_name() const { return scenario_.rumours ? "rumours.bbs" : "tags.txt"; }
  std::string tag_name() const { return tag_file_there() ? "varo.tag" : "VARO.TAG"; }

  void prepare() {
    for (const std::string& name : dir_.entries()) std::filesystem::remove(dir_ / name);
    if (scenario_.fifo) {
      EXPECT_EQ(mkfifo((dir_ / input_name()).c_str(), 0600), 0);
      fifo_writer_->wait_until_seen_made();
    } else if (!scenario_.through_con) {
      dir_.write(input_name(), input_);
    }
    if (tag_file_there()) dir_.write("varo.tag", std::string(kOldTagFile));
  }

  void check_tag_file(const HostRunResult& run, const DosFailures& failures) {
    const std::string tag_name = this->tag_name();
    if (!failures.tag_file_cut()) {
      // A create that failed after the host had made the file (its fstat
      // refused) leaves it empty, as a DOS create that a critical error
      // stopped half-way may.
      bool made = failures.tag_file_created();
      for (const StruckCall& call : run.struck) made = made || call.file.ends_with("/" + tag_name);
      if (tag_file_there()) {
        EXPECT_EQ(dir_.read(tag_name), kOldTagFile);
      } else if (made) {
        EXPECT_EQ(dir_.read(tag_name), "");
      } else {
        EXPECT_FALSE(dir_.exists(tag_name)) << "a tag file made without an open";
      }
      return;
    }
    // The records the run wrote, and the part of one that a full disk cut
    // short; after a gathered write that failed, those before the first
    // write the host did not take whole.
    std::string written = failures.records_before();
    if (failures.effective()) {
      const DosEvent& e = run.events[*failures.effective()];
      if (is_short_write(e)) {
        written.append(reinterpret_cast<const char*>(e.bytes.data()), e.result.value);
      }
      if (e.kind == DosEvent::Kind::kLateFailure) {
        for (const StruckCall& call : run.struck) {
          if (call.call == testing::HostCall::pwrite && call.file.ends_with("/" + tag_name)) {
            written.resize(std::min<std::size_t>(written.size(), call.offset));
          }
        }
      }
    }
    EXPECT_EQ(dir_.read(tag_name), written);
    // They are the clean run's, unless the input was read otherwise: a FIFO
    // opened again, CON at
    // a terminal that the host did not tell was one hands Enter over as it
    // comes, and one that refused to take its line mode back after the
    // cursor query hands over the end-of-file key as a byte.
    // A run that ended without a failure wrote them all.
    if (!input_taken_otherwise(run)) {
      EXPECT_EQ(written,
                failures.effective() ? clean_tag_file_.substr(0, written.size()) : clean_tag_file_)
          << "records unlike the clean run's";
    }
  }

  bool input_taken_otherwise(const HostRunResult& run) const {
    // A FIFO opened again after the host had opened it once: that first
    // open was a reader that came and went, and what the writer had sent
    // went with it.
    if (scenario_.fifo) {
      std::size_t opens = 0;
      for (const DosEvent& e : run.events) {
        if (e.kind == DosEvent::Kind::kCall && !e.names_tag_file &&
            (e.call == DosCallKind::kOpen || e.call == DosCallKind::kCreate)) {
          ++opens;
        }
      }
      return opens > 1;
    }
    if (!scenario_.through_con || !scenario_.at_terminal) return false;
    for (const StruckCall& call : run.struck) {
      if ((call.call == testing::HostCall::isatty && call.fd == 0) ||
          call.call == testing::HostCall::tcsetattr) {
        return true;
      }
    }
    return false;
  }

  // The terminal's modes as found, the cursor shown, the margins reset and
  // the terminal's own colours: unless a call that gives them back failed
  // itself (and was not made again, as a transient fault's is), which is
  // the run's last mode change, or the write that carries the display's
  // give-back (either struck too by a persistent fault that came before).
  void check_terminal(const HostRunResult& run, bool failures_made_again) {
    bool modes_refused = false;
    bool give_back_refused = false;
    for (const StruckCall& call : run.struck) {
      if (failures_made_again) break;
      if (call.call == testing::HostCall::tcsetattr && call.last_of_its_kind) modes_refused = true;
      if (call.call == testing::HostCall::write && call.file.starts_with("/dev/pts/") &&
          call.bytes.find(kGiveBackDisplay) != std::string::npos) {
        give_back_refused = true;
      }
    }
    if (!modes_refused) {
      EXPECT_TRUE(run.modes_given_back) << "the terminal's modes were not given back";
    }
    if (!give_back_refused) {
      testing::TerminalScreen screen(80, 25);
      screen.feed(run.output);
      EXPECT_TRUE(screen.cursor_visible());
      EXPECT_EQ(screen.margins(), std::make_pair(1, 25));
      EXPECT_TRUE(screen.default_colours());
    }
  }

  Scenario scenario_;
  TempDir dir_;
  HostRunSetup setup_;
  std::string input_;
  std::string clean_output_;
  std::string clean_tag_file_;
  std::size_t struck_ = 0;
  std::optional<FifoWriter> fifo_writer_;
};

class HostFaultLoopTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(HostFaultLoopTest, EveryHostCallFailedInTurnLosesNothing) {
#ifdef DIRARAD_SANITIZED
  // Thousands of forked runs, each with a FIFO's writer forked beside it
  // or a terminal played through it: under the sanitizers a fork costs
  // tens of milliseconds, and the release build's loops test the same
  // layer.
  if (GetParam().at_terminal || GetParam().fifo) {
    GTEST_SKIP() << "the release build runs the loops at a terminal and over a FIFO";
  }
#endif
  HostFaultLoop loop(GetParam());
  if (::testing::Test::HasFailure()) return;
  std::string figures;
  std::size_t same_runs = 0;
  for (const ErrnoClass& errno_class : errno_classes()) {
    const std::size_t before = loop.struck();
    for (std::size_t n = 1;; ++n) {
      const std::optional<bool> kind_came_again = loop.run(n, errno_class, false);
      if (::testing::Test::HasFailure()) return;
      if (!kind_came_again) break;
      if (errno_class.transient_only) continue;
      // A persistent fault from n strikes more than call n only when a
      // later call of its kind comes; else its run is the one just made.
      if (!*kind_came_again) {
        ++same_runs;
        continue;
      }
      loop.run(n, errno_class, true);
      if (::testing::Test::HasFailure()) return;
    }
    const std::size_t runs = loop.struck() - before;
    RecordProperty(errno_class.name, static_cast<int>(runs));
    figures += std::string(" ") + errno_class.name + " " + std::to_string(runs);
  }
  RecordProperty("host_faults_injected", static_cast<int>(loop.struck()));
  // The figures, for the record: runs with a host call failed, by errno,
  // and the persistent faults whose run was the transient one's.
  std::printf("%s: %zu runs, %zu persistent as transient;%s\n", GetParam().name, loop.struck(),
              same_runs, figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Routes, HostFaultLoopTest,
    ::testing::Values(
        Scenario{"TaglineListStream", {"tags.txt"}},
        Scenario{"RumoursStream", {"rumours.bbs", "/e"}, true},
        Scenario{"RumoursFromAFifoStream", {"rumours.bbs", "/e"}, true, false, false, true},
        Scenario{"TaglineListFromAFifoStream", {"tags.txt"}, false, false, false, true},
        Scenario{"TaglineListThroughConStream", {"con"}, false, true},
        Scenario{"RumoursThroughConStream", {"con", "/e"}, true, true},
        Scenario{"TaglineListScreen", {"tags.txt"}, false, false, true},
        Scenario{"RumoursScreen", {"rumours.bbs", "/e"}, true, false, true},
        Scenario{"TaglineListThroughConScreen", {"con"}, false, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

// A tag file whose name leads to a terminal, opened for output with each
// host call of the open failed in turn, for each errno, once and from then
// on: the terminal is never opened for output (a failure that only hid
// that it is one would send the records to it), the open fails as the
// terminal's refusal or as the tables make the errno, and no fd is left.
TEST(TerminalTagFileFaultLoopTest, NoHostFailureOpensTheTerminalForOutput) {
  const TempDir dir;
  testing::PseudoTerminal terminal = testing::open_pseudo_terminal();
  std::filesystem::create_symlink(terminal.slave_name, dir / "VARO.TAG");
  const std::string name = testing::dos_name_of(dir / "VARO.TAG");
  const testing::OwnedFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  HostOutput output(null.get());
  std::vector<CriticalError> criticals;
  HostFiles files(output, [&](const CriticalError& error) { criticals.push_back(error); });
  const auto open_fds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto fds_before = open_fds();
  std::size_t runs = 0;
  for (const ErrnoClass& errno_class : errno_classes()) {
    for (const bool persistent : {false, true}) {
      // A host makes an interrupted call again, for as long as it is.
      if (persistent && errno_class.transient_only) continue;
      for (std::size_t n = 1;; ++n) {
        criticals.clear();
        DosResult opened;
        std::size_t calls = 0;
        {
          const testing::HostFaults faults({n, errno_class.error, persistent});
          opened = files.open(name, access::kWrite);
          calls = faults.calls();
        }
        if (calls < n) break;
        ++runs;
        SCOPED_TRACE(std::string(errno_class.name) + (persistent ? " (persistent)" : "") +
                     " from call " + std::to_string(n));
        if (opened.ok()) {
          ADD_FAILURE() << "the terminal was opened for output";
          files.close(opened.value);
          continue;
        }
        EXPECT_EQ(open_fds(), fds_before) << "an fd left open";
        const bool refused_as_a_terminal = opened.error == dos_error::kAccessDenied &&
                                           files.extended_error() == dos_error::kAccessDenied;
        if (errno_class.transient_only || refused_as_a_terminal) {
          EXPECT_TRUE(refused_as_a_terminal) << "error " << opened.error;
        } else if (const auto critical = critical_code_of(errno_class.error)) {
          EXPECT_EQ(opened.error, dos_error::kFailOnCriticalError);
          ASSERT_EQ(criticals.size(), 1u);
          EXPECT_EQ(criticals[0].code, *critical);
        } else if (errno_class.error != ENOENT || opened.error != dos_error::kPathNotFound) {
          // (A directory on the way that the host says is not there is a
          // path not found.)
          EXPECT_EQ(std::make_pair(opened.error, files.extended_error()),
                    dos_error_of(errno_class.error));
        }
      }
    }
  }
  EXPECT_GT(runs, 0u);
  // All that reached the terminal comes before the mark written now.
  testing::write_all(terminal.slave.get(), testing::kEndMark);
  EXPECT_EQ(testing::read_until(terminal.master.get(), testing::kEndMark), testing::kEndMark);
}

}  // namespace
}  // namespace dirarad
