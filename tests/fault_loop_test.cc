// Fault loops: a whole conversion with its N-th DOS call failed, for N = 1,
// 2, 3 ... until the run completes untouched, for every way a DOS call can
// fail. After each run nothing may be lost: the report is the one that the
// run-time error rules give for the failure the services met (the rules
// the host fault loops read their runs by, testing/fault_loop.h), every
// channel is closed, the machine state is given back, and the tag file
// holds exactly the records written before the failure.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "services/messages.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"
#include "testing/fault_loop.h"
#include "testing/recording_dos.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::DosFailures;
using testing::FakeDisplay;
using testing::FakeDos;
using testing::Fault;
using testing::kOldTagFile;
using testing::RecordingDos;

struct Scenario {
  const char* name;
  std::string tail;
  std::string input_name;
  std::string input;
};

struct FaultClass {
  const char* name;
  Fault fault;
};

std::vector<FaultClass> fault_classes() {
  using namespace critical_code;
  return {
      {"file not found", Fault::dos_error(dos_error::kFileNotFound)},
      {"path not found", Fault::dos_error(dos_error::kPathNotFound)},
      {"too many open files", Fault::dos_error(dos_error::kTooManyOpenFiles)},
      {"access denied", Fault::dos_error(dos_error::kAccessDenied, dos_error::kAccessDenied)},
      {"sharing violation",
       Fault::dos_error(dos_error::kAccessDenied, dos_error::kSharingViolation)},
      {"lock violation", Fault::dos_error(dos_error::kAccessDenied, dos_error::kLockViolation)},
      {"no directory entry",
       Fault::dos_error(dos_error::kAccessDenied, dos_error::kCannotMakeDirectoryEntry)},
      {"unknown code", Fault::dos_error(31)},
      {"short write of nothing", Fault::short_write(0)},
      {"short write", Fault::short_write(10)},
      {"write protected", Fault::critical_error(kWriteProtected)},
      {"unknown unit", Fault::critical_error(kUnknownUnit)},
      {"drive not ready", Fault::critical_error(kDriveNotReady)},
      {"device not ready", Fault::critical_error(kDriveNotReady, true)},
      {"unknown media", Fault::critical_error(kUnknownMedia)},
      {"out of paper", Fault::critical_error(kOutOfPaper, true)},
      {"write fault", Fault::critical_error(kWriteFault)},
      {"general failure", Fault::critical_error(kGeneralFailure)},
      {"critical in a sharing violation",
       Fault::critical_error(kGeneralFailure, false, dos_error::kSharingViolation)},
  };
}

// What one run did.
struct Outcome {
  std::optional<DosCall> first_failure;
  std::string output;
  std::string tag_file;
  FakeDos* dos = nullptr;
};

class FaultLoop {
 public:
  FaultLoop(const Scenario& scenario, bool screen) : scenario_(scenario), screen_(screen) {
    FakeDos dos;
    FakeDisplay display;
    prepare(dos);
    run_program(dos, display, run_driver);
    clean_output_ = dos.output;
    clean_tag_file_ = dos.file("C:\\VARO.TAG")->data;
    EXPECT_EQ(clean_tag_file_.size() % 65, 0u);
    EXPECT_GT(clean_tag_file_.size(), 10u * 65);
  }

  // Fails call n and, when persistent, every later one; false once the
  // run had fewer calls than n.
  bool run(std::size_t n, const FaultClass& fault_class, bool persistent) {
    const Fault& fault = fault_class.fault;
    FakeDos dos;
    FakeDisplay display;
    prepare(dos);
    Failures failures;
    std::size_t calls = 0;
    std::size_t struck = 0;
    dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
      ++calls;
      if (calls < n || (calls > n && !persistent)) return std::nullopt;
      if (!failures.first) failures.first = call;
      if (!strikes(call, fault)) return std::nullopt;
      ++struck;
      // A failed query of the standard handles leaves the console on the
      // stream route.
      if (call.kind == DosCallKind::kDeviceInformation && call.handle <= 1) {
        failures.route_unsure = true;
      }
      if (ignored_console_write(call, fault)) {
        failures.console_lost = true;
      } else if (call.kind == DosCallKind::kDeviceInformation &&
                 fault.kind != Fault::Kind::kCritical) {
        // Taken for a file: no error.
      } else if (!failures.effective) {
        failures.effective = call;
      }
      return fault;
    };
    RecordingDos recording(dos, [&] { return struck; });
    run_program(recording, display, run_driver);
    if (!failures.first) return false;

    SCOPED_TRACE(std::string(scenario_.name) + (screen_ ? " on the screen" : "") + ", " +
                 fault_class.name + (persistent ? " (persistent)" : "") + ", call " +
                 std::to_string(n) + ": " + describe(*failures.first) +
                 (failures.effective ? "; first to strike: " + describe(*failures.effective) : ""));
    check_machine_state(dos, display);
    check_files(dos, failures, fault);
    check_report(dos, failures, recording);
    return true;
  }

 private:
  struct Failures {
    std::optional<DosCall> first;      // the call the loop failed first
    std::optional<DosCall> effective;  // the first failed call that matters to the run
    bool console_lost = false;         // console text was lost on the way
    bool route_unsure = false;         // a device query of the console was refused
  };

  // A short write only shortens a write of more bytes than it takes.
  static bool strikes(const DosCall& call, const Fault& fault) {
    if (fault.kind != Fault::Kind::kShortWrite) return true;
    return call.kind == DosCallKind::kWrite && call.count > fault.written;
  }

  // The stream route does not look at its writes' results.
  static bool ignored_console_write(const DosCall& call, const Fault& fault) {
    return call.kind == DosCallKind::kWrite && call.handle == 1 &&
           fault.kind != Fault::Kind::kCritical;
  }

  void prepare(FakeDos& dos) const {
    dos.tail = scenario_.tail;
    dos.break_setting = true;
    // A scenario without an input name reads its input through CON.
    if (scenario_.input_name.empty()) {
      dos.standard_input = scenario_.input;
    } else {
      dos.add_file("C:\\" + scenario_.input_name, scenario_.input);
    }
    dos.add_file("C:\\VARO.TAG", std::string(kOldTagFile));
    if (screen_) {
      dos.standard_input_info = 0x83;
      dos.standard_output_info = 0x83;
    }
  }

  static std::string describe(const DosCall& call) {
    return std::string(testing::to_string(call.kind)) + " handle " + std::to_string(call.handle) +
           " " + call.name + " count " + std::to_string(call.count);
  }

  void check_machine_state(FakeDos& dos, FakeDisplay& display) const {
    EXPECT_EQ(dos.exit_code, 0);
    EXPECT_EQ(dos.open_file_handles(), 0u) << "a channel was left open";
    EXPECT_TRUE(dos.critical_vector_is_dos_own());
    EXPECT_TRUE(dos.late_failure_handler_is_dos_own());
    EXPECT_TRUE(dos.break_setting) << "break checking not given back";
    if (screen_) {
      EXPECT_EQ(display.cursor_state.shape.start_line & 0x20, 0) << "the cursor is still hidden";
    }
  }

  // The input is as it was; the tag file is as it was, or holds the first
  // records of the clean run, with part of the next one only after a short
  // write.
  void check_files(FakeDos& dos, const Failures& failures, const Fault& fault) const {
    const bool input_said_missing =
        failures.effective && failures.effective->kind == DosCallKind::kOpen &&
        fault.kind == Fault::Kind::kError && fault.error == dos_error::kFileNotFound;
    if (input_said_missing) return;  // the open created the input anew
    if (!scenario_.input_name.empty()) {
      EXPECT_EQ(dos.file("C:\\" + scenario_.input_name)->data, scenario_.input);
    }
    const std::string tag = dos.file("C:\\VARO.TAG")->data;
    if (!failures.effective) {
      EXPECT_EQ(tag, clean_tag_file_);
      return;
    }
    if (tag == kOldTagFile) return;
    std::size_t whole = 0;
    std::size_t partial = 0;
    for (const DosCall& call : dos.calls) {
      if (call.kind != DosCallKind::kWrite || call.count != 65 || !call.result.ok()) continue;
      if (call.result.value == 65) ++whole;
      if (call.result.value < 65) partial = call.result.value;
    }
    EXPECT_EQ(partial, fault.kind == Fault::Kind::kShortWrite ? fault.written : 0u);
    EXPECT_EQ(tag, clean_tag_file_.substr(0, whole * 65 + partial));
  }

  // The run ends with the report that the run-time error rules give for the
  // failure the services met, and only then.
  void check_report(FakeDos& dos, const Failures& failures, const RecordingDos& recording) const {
    const bool rumours = scenario_.tail.find("/e") != std::string::npos;
    const DosFailures met({rumours, scenario_.input_name.empty()}, recording.events,
                          recording.events_before_report());
    static const std::regex kReport = testing::report_pattern();
    std::smatch match;
    const bool reported = std::regex_search(dos.output, match, kReport);
    if (!met.effective()) {
      EXPECT_FALSE(reported) << dos.output;
      return;
    }
    const std::string failure = testing::describe(recording.events[*met.effective()]);
    ASSERT_TRUE(reported) << "no report for " << failure << ":\n" << dos.output;
    const std::size_t at = static_cast<std::size_t>(match.position(0));
    if (!screen_ && !failures.console_lost && !failures.route_unsure) {
      // The text before the report is what the clean run had shown so far.
      EXPECT_EQ(dos.output.substr(0, at), clean_output_.substr(0, at));
    }
    if (!failures.route_unsure) {
      const std::string prompt = screen_ ? "\r\nHit any key to return to system\r\n" : "";
      EXPECT_EQ(dos.output.substr(at + static_cast<std::size_t>(match.length(0))), prompt);
      EXPECT_EQ(dos.key_waits, screen_ ? 1 : 0);
    }
    EXPECT_EQ(match[1], std::string(run_time_error_message(met.number())))
        << "the failure: " << failure;
  }

  Scenario scenario_;
  bool screen_;
  std::string clean_output_;
  std::string clean_tag_file_;
};

struct LoopCase {
  Scenario scenario;
  bool screen;
};

std::ostream& operator<<(std::ostream& out, const LoopCase& c) {
  return out << c.scenario.name << (c.screen ? " on the screen" : "");
}

class FaultLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FaultLoopTest, EveryCallFailedInTurnLosesNothing) {
  const LoopCase& c = GetParam();
  FaultLoop loop(c.scenario, c.screen);
  std::size_t injected = 0;
  for (const FaultClass& fault_class : fault_classes()) {
    std::size_t of_class = 0;
    for (const bool persistent : {false, true}) {
      std::size_t n = 1;
      while (loop.run(n, fault_class, persistent)) {
        ++n;
        ++of_class;
        if (::testing::Test::HasFailure()) return;
      }
    }
    RecordProperty(fault_class.name, static_cast<int>(of_class));
    injected += of_class;
  }
  RecordProperty("faults_injected", static_cast<int>(injected));
  EXPECT_GT(injected, 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FaultLoopTest,
    ::testing::Values(
        LoopCase{{"tagline list", "tags.txt", "TAGS.TXT", testing::fault_loop_tagline_list()},
                 false},
        LoopCase{{"rumours", "rumours.bbs /e", "RUMOURS.BBS", testing::fault_loop_rumours_file()},
                 false},
        LoopCase{{"tagline list", "tags.txt", "TAGS.TXT", testing::fault_loop_tagline_list()},
                 true},
        LoopCase{{"rumours", "rumours.bbs /e", "RUMOURS.BBS", testing::fault_loop_rumours_file()},
                 true},
        LoopCase{{"tagline list through CON", "con", "", testing::fault_loop_tagline_list()},
                 false},
        LoopCase{{"rumours through CON", "con /e", "", testing::fault_loop_rumours_file()}, false},
        LoopCase{{"tagline list through CON", "con", "", testing::fault_loop_tagline_list()},
                 true}),
    [](const auto& test) {
      return std::string(test.param.scenario.name[0] == 't' ? "TaglineList" : "Rumours") +
             (test.param.scenario.input_name.empty() ? "ThroughCon" : "") +
             (test.param.screen ? "Screen" : "Stream");
    });

}  // namespace
}  // namespace dirarad
