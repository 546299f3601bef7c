// Fault loops: a whole conversion with its N-th DOS call failed, for N = 1,
// 2, 3 ... until the run completes untouched, for every way a DOS call can
// fail. After each run nothing may be lost: the report names the failure,
// every channel is closed, the machine state is given back, and the tag file
// holds exactly the records written before the failure.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "services/messages.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::FakeDisplay;
using testing::FakeDos;
using testing::Fault;

constexpr const char* kOldTagFile = "the tag file as it was before the run";

std::string tagline_list() {
  std::string list;
  for (int i = 1; i <= 20; ++i) {
    if (i % 7 == 0) {
      list += std::string(70, 'L') + "\r\n";  // too long: rejected
    } else {
      list += "  tag " + std::to_string(i) + "\r\n";
    }
  }
  // A last line that is long enough to take the file past one block.
  return list + std::string(300, 'z') + "\r\n";
}

std::string rumours_file() {
  std::string file;
  for (int i = 1; i <= 20; ++i) {
    const std::string text =
        i % 6 == 0 ? "|04" + std::string(67, 'R') : "|0" + std::to_string(i % 10) + "rumour " + std::to_string(i);
    file += testing::rumours_record(text);
  }
  return file;
}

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
      {"sharing violation", Fault::dos_error(dos_error::kAccessDenied, dos_error::kSharingViolation)},
      {"lock violation", Fault::dos_error(dos_error::kAccessDenied, dos_error::kLockViolation)},
      {"no directory entry", Fault::dos_error(dos_error::kAccessDenied, dos_error::kCannotMakeDirectoryEntry)},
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
      {"critical in a sharing violation", Fault::critical_error(kGeneralFailure, false, dos_error::kSharingViolation)},
  };
}

std::uint8_t critical_number(const Fault& fault) {
  using namespace critical_code;
  if (fault.extended_error == dos_error::kSharingViolation ||
      fault.extended_error == dos_error::kLockViolation) {
    return 70;
  }
  switch (fault.critical.code) {
    case kWriteProtected: return 70;
    case kUnknownUnit: return 68;
    case kOutOfPaper: return 27;
    case kWriteFault: return 25;
    case kDriveNotReady: return fault.critical.on_character_device ? 24 : 71;
    case kUnknownMedia: return fault.critical.on_character_device ? 57 : 72;
    default: return 57;
  }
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
    dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
      ++calls;
      if (calls < n || (calls > n && !persistent)) return std::nullopt;
      if (!failures.first) failures.first = call;
      if (!strikes(call, fault)) return std::nullopt;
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
    run_program(dos, display, run_driver);
    if (!failures.first) return false;

    SCOPED_TRACE(std::string(scenario_.name) + (screen_ ? " on the screen" : "") + ", " +
                 fault_class.name + (persistent ? " (persistent)" : "") + ", call " +
                 std::to_string(n) + ": " + describe(*failures.first) +
                 (failures.effective ? "; first to strike: " + describe(*failures.effective) : ""));
    check_machine_state(dos, display);
    check_files(dos, failures, fault);
    check_report(dos, failures, fault);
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
    dos.add_file("C:\\VARO.TAG", kOldTagFile);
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
    const bool input_said_missing = failures.effective &&
                                    failures.effective->kind == DosCallKind::kOpen &&
                                    fault.kind == Fault::Kind::kError &&
                                    fault.error == dos_error::kFileNotFound;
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

  void check_report(FakeDos& dos, const Failures& failures, const Fault& fault) const {
    static const std::regex kReport = testing::report_pattern();
    std::smatch match;
    const bool reported = std::regex_search(dos.output, match, kReport);
    if (!failures.effective) {
      EXPECT_FALSE(reported) << dos.output;
      return;
    }
    const DosCall& effective = *failures.effective;
    if (!reported) {
      // A refused device query is no error, the close after a create is not
      // looked at, and a refused open may be overcome by the access ladder.
      EXPECT_TRUE(fault.kind != Fault::Kind::kCritical &&
                  (effective.kind == DosCallKind::kOpen || effective.kind == DosCallKind::kClose))
          << "no report:\n" << dos.output;
      return;
    }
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
    const std::string message = match[1];
    const std::set<std::string> allowed = allowed_messages(dos, effective, fault);
    EXPECT_TRUE(allowed.count(message) != 0) << "reported: " << message;
  }

  // The handle that CON was opened on, when the scenario reads it.
  std::optional<std::uint16_t> console_handle(const FakeDos& dos) const {
    if (!scenario_.input_name.empty()) return std::nullopt;
    for (const DosCall& call : dos.calls) {
      if (call.kind == DosCallKind::kOpen && call.result.ok() && call.name.ends_with("CON")) {
        return call.result.value;
      }
    }
    return std::nullopt;
  }

  static std::string message_of(std::uint8_t number) {
    return std::string(run_time_error_message(number));
  }

  // The messages that a failure of this call may end the run with.
  std::set<std::string> allowed_messages(const FakeDos& dos, const DosCall& first,
                                         const Fault& fault) const {
    if (fault.kind == Fault::Kind::kCritical) return {message_of(critical_number(fault))};
    if (fault.kind == Fault::Kind::kShortWrite) return {message_of(61)};
    std::string access =
        fault.extended_error == 32 || fault.extended_error == 33 ? message_of(70) : message_of(75);
    // A transfer on a character device fails as a device does.
    if (first.handle == console_handle(dos)) access = message_of(57);
    switch (first.kind) {
      case DosCallKind::kCurrentDirectory:
        return {message_of(68)};
      case DosCallKind::kSeek:
        return {message_of(63)};
      case DosCallKind::kRead:
      case DosCallKind::kWrite:
      case DosCallKind::kClose:
        return {access};
      case DosCallKind::kOpen:
      case DosCallKind::kCreate:
        // The open tables, by mode and step; a transient refusal may show
        // later as a refused transfer on a handle opened with less access.
        // (on CON, a refused device transfer).
        return {message_of(53), message_of(67), message_of(70), message_of(75), message_of(76),
                scenario_.input_name.empty() ? message_of(57) : message_of(75)};
      default:
        return {message_of(57)};
    }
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
    ::testing::Values(LoopCase{{"tagline list", "tags.txt", "TAGS.TXT", tagline_list()}, false},
                      LoopCase{{"rumours", "rumours.bbs /e", "RUMOURS.BBS", rumours_file()}, false},
                      LoopCase{{"tagline list", "tags.txt", "TAGS.TXT", tagline_list()}, true},
                      LoopCase{{"rumours", "rumours.bbs /e", "RUMOURS.BBS", rumours_file()}, true},
                      LoopCase{{"tagline list through CON", "con", "", tagline_list()}, false},
                      LoopCase{{"rumours through CON", "con /e", "", rumours_file()}, false},
                      LoopCase{{"tagline list through CON", "con", "", tagline_list()}, true}),
    [](const auto& test) {
      return std::string(test.param.scenario.name[0] == 't' ? "TaglineList" : "Rumours") +
             (test.param.scenario.input_name.empty() ? "ThroughCon" : "") +
             (test.param.screen ? "Screen" : "Stream");
    });

}  // namespace
}  // namespace dirarad
