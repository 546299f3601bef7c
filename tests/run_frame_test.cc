/*
 * Runs small drivers through run_program against a fake DOS and checks everything around them: the
 * start-up steps, the error report, the closing prompt and the clean-up. A driver ends by raising
 * an error or by ending the run, after which control is back in the test. What the driver should
 * do and what it saw pass through the shared driver_state, which must be reset before each run.
 * Most checks read the fake's ordered call log, as the order of the steps matters as much as their
 * effect.
 */
#include "services/run_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "services/call_site.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::FakeDisplay;
using testing::FakeDos;
using testing::Fault;

constexpr std::uint16_t kConsoleDevice = 0x83;
constexpr std::uint16_t kFileOnC = 0x02;
constexpr std::uint16_t kNulDevice = 0x84;

// The report as the screen or a redirected output receives it.
std::string report(const std::string& message, const CallSite& site) {
  return testing::report_line(message, site.offset);
}

// The text as it stands in the finished output. The key wait falls inside it, before the last line
// end.
constexpr std::string_view kPrompt = "\r\nHit any key to return to system\r\n";

// What the drivers below are told and what they saw. A driver is a plain
// function, as the program's own is.
struct DriverState {
  std::uint8_t error = 0;
  CallSite site;
  bool ran = false;
  bool break_checking = true;
  bool handler_installed = false;
};
// Shared by the tests and the drivers, so a test that makes several runs must reset it before each
// one, or an old error number or result would carry over.
DriverState driver_state;

// Notes its own call site and enters it before raising, so that the test can work out the address
// that the report must show.
void raising_driver(Run& run) {
  driver_state.ran = true;
  driver_state.site = CallSite::current();
  enter_service(run, driver_state.site);
  raise_run_time_error(run, driver_state.error);
}

void ending_driver(Run& run) {
  driver_state.ran = true;
  end_the_run(run);
}

// Marks where the driver begins in the call log, and notes the machine
// state it runs in.
void observing_driver(Run& run) {
  driver_state.ran = true;
  // The result is not used. The call only leaves a mark in the log that separates the start-up
  // steps from the driver's own.
  run.dos.command_tail();
  // Valid because the tests that use this driver pass a FakeDos to run_program.
  auto& dos = static_cast<FakeDos&>(run.dos);
  driver_state.break_checking = dos.break_setting;
  driver_state.handler_installed = !dos.critical_vector_is_dos_own();
  if (driver_state.error != 0) raise_run_time_error(run, driver_state.error);
  end_the_run(run);
}

// Each test gets its own fake DOS and so an empty call log. Tests that loop over several runs make
// a fresh one for each pass.
class RunFrameTest : public ::testing::Test {
 protected:
  RunFrameTest() { driver_state = DriverState{}; }

  void run(RunDriver driver) { run_program(dos, display, driver); }
  std::vector<DosCallKind> kinds() const {
    std::vector<DosCallKind> found;
    for (const DosCall& call : dos.calls) found.push_back(call.kind);
    return found;
  }
  // Gives the number of calls when the kind does not occur, so the result must not be used as an
  // index without knowing that it does.
  std::size_t index_of(DosCallKind kind) const {
    const auto k = kinds();
    return static_cast<std::size_t>(std::find(k.begin(), k.end(), kind) - k.begin());
  }
  // The distance from a reverse iterator to rend is the index plus one, hence the minus one: with
  // five calls and a match at index 3 the distance is 4. With no match it gives the number of
  // calls, as index_of does.
  std::size_t last_index_of(DosCallKind kind) const {
    const auto k = kinds();
    const auto it = std::find(k.rbegin(), k.rend(), kind);
    return it == k.rend() ? k.size() : static_cast<std::size_t>(k.rend() - it) - 1;
  }

  FakeDos dos;
  FakeDisplay display;
};

struct MessageCase {
  std::uint8_t number;
  std::string message;
};

// RunFrameTest is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base and make its members ambiguous.
class ReportTest : public RunFrameTest, public ::testing::WithParamInterface<MessageCase> {};

// The exit code is 0 even after an error, so a caller cannot tell a failed run by it. No key is
// awaited, because the fake's default handles do not ask for the prompt.
TEST_P(ReportTest, IsOneLineBetweenTwoLineEnds) {
  driver_state.error = GetParam().number;
  run(raising_driver);
  EXPECT_EQ(dos.output, report(GetParam().message, driver_state.site));
  // Every byte by its own direct console output.
  EXPECT_EQ(dos.count(DosCallKind::kDirectConsoleOutput), dos.output.size());
  // The report does not go through a DOS write to a handle, unlike the NO87 line.
  EXPECT_EQ(dos.count(DosCallKind::kWrite), 0u);
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_EQ(dos.key_waits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ReportTest,
    ::testing::Values(MessageCase{5, "Illegal function call"}, MessageCase{7, "Out of memory"},
                      MessageCase{14, "Out of string space"}, MessageCase{24, "Device timeout"},
                      MessageCase{25, "Device fault"}, MessageCase{27, "Out of paper"},
                      MessageCase{52, "Bad file name or number"}, MessageCase{53, "File not found"},
                      MessageCase{54, "Bad file mode"}, MessageCase{55, "File already open"},
                      MessageCase{57, "Device I/O error"}, MessageCase{59, "Bad record length"},
                      MessageCase{61, "Disk full"}, MessageCase{62, "Input past end of file"},
                      MessageCase{63, "Bad record number"}, MessageCase{64, "Bad file name"},
                      MessageCase{67, "Too many files"}, MessageCase{68, "Device unavailable"},
                      MessageCase{70, "Permission denied"}, MessageCase{71, "Disk not ready"},
                      MessageCase{72, "Disk-media error"},
                      MessageCase{75, "Path/File access error"}, MessageCase{76, "Path not found"}),
    [](const auto& test) { return "error_" + std::to_string(test.param.number); });

// Numbers without a message of their own share one text, up to 255, the largest that the byte can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Unprintable, ReportTest,
    ::testing::Values(MessageCase{1, "Unprintable error"}, MessageCase{6, "Unprintable error"},
                      MessageCase{58, "Unprintable error"}, MessageCase{255, "Unprintable error"}),
    [](const auto& test) { return "error_" + std::to_string(test.param.number); });

// The address of the report in a run's output.
std::string address_in(const std::string& output) {
  // "at address " is 11 characters long. The 9 after it are the address: "1000:" and four more.
  const auto at = output.find("at address ");
  return at == std::string::npos ? "" : output.substr(at + 11, 9);
}

// The name comes from the command tail so that one and the same call can fail in different ways.
// The cut to 5 characters keeps just a name such as "A.TXT".
void open_at_first_site(Run& run) {
  open_channel(run, run.dos.command_tail().substr(0, 5), 1, kDefaultRecordLength,
               channel_mode::kSequentialInput);
}

void open_at_second_site(Run& run) {
  open_channel(run, "A.TXT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
}

// Both runs fail on the same missing file, so the two reports differ only in the place of the
// call.
TEST(ReportAddress, TwoCallSitesGiveTwoAddresses) {
  FakeDos first;
  FakeDos second;
  FakeDisplay display;
  first.tail = "A.TXT";
  run_program(first, display, open_at_first_site);
  run_program(second, display, open_at_second_site);
  ASSERT_NE(address_in(first.output), "");
  EXPECT_EQ(address_in(first.output).substr(0, 5), "1000:");
  EXPECT_NE(address_in(first.output), address_in(second.output));
}

// The same call fails once for a missing file and once for a bad name. The address must follow the
// call site and not the error.
TEST(ReportAddress, OneCallSiteGivesTheSameAddressEveryTime) {
  FakeDos missing;
  FakeDos bad_name;
  FakeDisplay display;
  missing.tail = "A.TXT";
  bad_name.tail = "A+TXT";
  run_program(missing, display, open_at_first_site);
  run_program(bad_name, display, open_at_first_site);
  ASSERT_NE(missing.output.find("File not found"), std::string::npos);
  ASSERT_NE(bad_name.output.find("Bad file name"), std::string::npos);
  EXPECT_EQ(address_in(missing.output), address_in(bad_name.output));
}

struct VersionCase {
  DosVersion version;
  bool runs;
};

// Only the version is asked for before the end. The NO87 value is set to show that the environment
// is not even read, and no exit code is recorded because the run ends by the other call.
TEST_F(RunFrameTest, DosOneEndsThroughInterrupt20hWritingNothing) {
  dos.dos_version = {1, 25};
  dos.environment_entries = {"NO87=set"};
  run(ending_driver);
  EXPECT_FALSE(driver_state.ran);
  EXPECT_TRUE(dos.terminated_dos1);
  EXPECT_EQ(dos.exit_code, std::nullopt);
  EXPECT_EQ(dos.output, "");
  EXPECT_EQ(kinds(),
            (std::vector<DosCallKind>{DosCallKind::kVersion, DosCallKind::kTerminateDos1}));
}

// The refusal is written like a report, byte by byte to the console, but the driver never starts
// and no prompt follows.
TEST_F(RunFrameTest, DosTwoZeroRequiresDos210) {
  dos.dos_version = {2, 0};
  run(ending_driver);
  EXPECT_FALSE(driver_state.ran);
  EXPECT_EQ(dos.output, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(dos.count(DosCallKind::kDirectConsoleOutput), dos.output.size());
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_EQ(dos.key_waits, 0);
  // Nothing was taken over, so nothing is given back.
  EXPECT_EQ(dos.count(DosCallKind::kInstallHandler), 0u);
  EXPECT_EQ(dos.count(DosCallKind::kSetBreakChecking), 0u);
}

// The second line end belongs to the version message, which begins with one of its own.
TEST_F(RunFrameTest, TheNo87ValueComesBeforeTheDosVersionMessage) {
  dos.dos_version = {2, 0};
  dos.environment_entries = {"NO87=x"};
  run(ending_driver);
  EXPECT_EQ(dos.output, "x\r\n\r\nRequires DOS 2.10 or later\r\n");
}

// The minor number is compared as a whole number, so 2.9 is below 2.10. The major number comes
// first: 1.99 is refused and 3.0 runs.
TEST_F(RunFrameTest, TheVersionIsReadWithItsMinorNumber) {
  for (const VersionCase c :
       {VersionCase{{2, 9}, false}, VersionCase{{2, 10}, true}, VersionCase{{2, 11}, true},
        VersionCase{{3, 0}, true}, VersionCase{{1, 99}, false}}) {
    SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
    FakeDos fresh;
    fresh.dos_version = c.version;
    driver_state = DriverState{};
    run_program(fresh, display, ending_driver);
    EXPECT_EQ(driver_state.ran, c.runs);
  }
}

struct No87Case {
  const char* title;
  std::vector<std::string> environment;
  std::string first_output;
};

class No87Test : public RunFrameTest, public ::testing::WithParamInterface<No87Case> {};

// An empty expected output also means that no bare line end is written.
TEST_P(No87Test, ANonEmptyValueIsTheFirstLine) {
  dos.environment_entries = GetParam().environment;
  run(ending_driver);
  EXPECT_EQ(dos.output, GetParam().first_output);
  if (!GetParam().first_output.empty()) {
    // Through DOS to standard output, the value and then its line end.
    std::vector<DosCall> writes;
    for (const DosCall& call : dos.calls) {
      if (call.kind == DosCallKind::kWrite) writes.push_back(call);
    }
    ASSERT_EQ(writes.size(), 2u);
    // Handle 1 is standard output, so redirection applies to this line.
    EXPECT_EQ(writes[0].handle, 1);
    EXPECT_EQ(writes[1].count, 2u);
  }
}

// The name counts only in capitals, at the start of an entry and followed by an equals sign.
// Spaces before the value are skipped and those after it kept, so "  a b " gives "a b ". A tab is
// part of the value, and a value of spaces alone counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Table, No87Test,
    ::testing::Values(No87Case{"set", {"NO87=abc"}, "abc\r\n"},
                      No87Case{"leading_blanks_skipped", {"NO87=  a b "}, "a b \r\n"},
                      No87Case{"tab_is_no_blank", {"NO87=\tx"}, "\tx\r\n"},
                      No87Case{"among_others", {"PATH=C:\\DOS", "NO87=on", "X=1"}, "on\r\n"},
                      No87Case{"blanks_only", {"NO87=   "}, ""}, No87Case{"empty", {"NO87="}, ""},
                      No87Case{"absent", {"PATH=C:\\DOS"}, ""},
                      No87Case{"lower_case_name", {"no87=abc"}, ""},
                      No87Case{"not_at_entry_start", {"XNO87=abc"}, ""},
                      No87Case{"no_equals", {"NO87"}, ""}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(RunFrameTest, TheNo87ValueStandsBeforeTheUsageAndTheReport) {
  dos.environment_entries = {"NO87=Yes"};
  driver_state.error = error_number::kFileNotFound;
  run(raising_driver);
  EXPECT_EQ(dos.output, "Yes\r\n" + report("File not found", driver_state.site));
}

// NO87 is set so that its two writes show up in the order: they come before the handlers are
// installed. The list stops just before the driver's command tail call.
TEST_F(RunFrameTest, TheStartUpStepsComeInOrder) {
  dos.environment_entries = {"NO87=1"};
  run(observing_driver);
  const std::vector<DosCallKind> all = kinds();
  const std::vector<DosCallKind> start_up(
      all.begin(), all.begin() + static_cast<std::ptrdiff_t>(index_of(DosCallKind::kCommandTail)));
  EXPECT_EQ(start_up,
            (std::vector<DosCallKind>{
                DosCallKind::kVersion, DosCallKind::kEnvironment, DosCallKind::kWrite,
                DosCallKind::kWrite, DosCallKind::kInstallHandler, DosCallKind::kInstallLateHandler,
                DosCallKind::kDeviceInformation, DosCallKind::kDeviceInformation,
                DosCallKind::kBreakChecking, DosCallKind::kSetBreakChecking}));
  const DosCall& switched = dos.calls[index_of(DosCallKind::kSetBreakChecking)];
  // A count of 0 in this call means that checking is switched off.
  EXPECT_EQ(switched.count, 0u);
}

// Covers both settings before the run and both ways to end it, where error 0 stands for the normal
// end. The setting is read once and set twice, off and then back, even when it was off to begin
// with.
TEST_F(RunFrameTest, BreakCheckingIsOffForTheRunAndGivenBack) {
  for (const bool setting : {true, false}) {
    for (const std::uint8_t error : {std::uint8_t{0}, error_number::kDiskFull}) {
      SCOPED_TRACE(std::to_string(setting) + " " + std::to_string(error));
      FakeDos fresh;
      fresh.break_setting = setting;
      driver_state = DriverState{};
      driver_state.error = error;
      run_program(fresh, display, observing_driver);
      EXPECT_FALSE(driver_state.break_checking);
      EXPECT_EQ(fresh.break_setting, setting);
      EXPECT_EQ(fresh.count(DosCallKind::kBreakChecking), 1u);
      EXPECT_EQ(fresh.count(DosCallKind::kSetBreakChecking), 2u);
    }
  }
}

// The driver sees the handler in place, and afterwards the vector is DOS's own again, restored
// exactly once whether the run ended normally or by an error.
TEST_F(RunFrameTest, TheCriticalErrorVectorIsGivenBack) {
  for (const std::uint8_t error : {std::uint8_t{0}, error_number::kDiskFull}) {
    SCOPED_TRACE(std::to_string(error));
    FakeDos fresh;
    driver_state = DriverState{};
    driver_state.error = error;
    run_program(fresh, display, observing_driver);
    EXPECT_TRUE(driver_state.handler_installed);
    EXPECT_TRUE(fresh.critical_vector_is_dos_own());
    EXPECT_EQ(fresh.count(DosCallKind::kRestoreHandler), 1u);
    EXPECT_EQ(fresh.exit_code, 0);
  }
}

// With both handles on the console an error would bring up the prompt, so its absence here is due
// to the normal end.
TEST_F(RunFrameTest, TheNormalEndWritesNothingAndExitsWithZero) {
  dos.standard_input_info = kConsoleDevice;
  dos.standard_output_info = kConsoleDevice;
  run(ending_driver);
  EXPECT_EQ(dos.output, "");
  EXPECT_EQ(dos.key_waits, 0);
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_EQ(kinds().back(), DosCallKind::kExit);
}

struct PromptCase {
  const char* title;
  std::uint16_t input_info;
  std::uint16_t output_info;
  bool prompt;
};

class ClosingPromptTest : public RunFrameTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ClosingPromptTest, OnlyWhenBothStandardHandlesAreTheConsole) {
  dos.standard_input_info = GetParam().input_info;
  dos.standard_output_info = GetParam().output_info;
  driver_state.error = error_number::kFileNotFound;
  run(raising_driver);
  const std::string line = report("File not found", driver_state.site);
  if (!GetParam().prompt) {
    EXPECT_EQ(dos.output, line);
    EXPECT_EQ(dos.key_waits, 0);
    return;
  }
  EXPECT_EQ(dos.output, line + std::string(kPrompt));
  EXPECT_EQ(dos.key_waits, 1);
  // The key is awaited after "system" and before the prompt's last line end.
  std::string before_wait;
  // Collects only the console bytes logged before the key wait. For this kind of call, count holds
  // the character itself.
  for (std::size_t i = 0; i < index_of(DosCallKind::kWaitKey); ++i) {
    if (dos.calls[i].kind == DosCallKind::kDirectConsoleOutput) {
      before_wait += static_cast<char>(dos.calls[i].count);
    }
  }
  EXPECT_EQ(before_wait, line + "\r\nHit any key to return to system");
  EXPECT_EQ(dos.exit_code, 0);
}

// The console needs 0x80 together with the bit for its direction: 0x01 is enough for input and
// 0x02 for output. NUL at 0x84 has 0x80 but neither of these, and the file at 0x02 lacks 0x80, so
// neither brings up the prompt.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosingPromptTest,
    ::testing::Values(PromptCase{"both_console", kConsoleDevice, kConsoleDevice, true},
                      PromptCase{"input_and_output_bits", 0x81, 0x82, true},
                      PromptCase{"output_redirected", kConsoleDevice, kFileOnC, false},
                      PromptCase{"input_redirected", kFileOnC, kConsoleDevice, false},
                      PromptCase{"input_from_nul", kNulDevice, kConsoleDevice, false},
                      PromptCase{"output_to_nul", kConsoleDevice, kNulDevice, false},
                      PromptCase{"neither", kFileOnC, kFileOnC, false}),
    [](const auto& test) { return std::string(test.param.title); });

// Leaves one channel of each of three modes open when it raises the error, so the closing is left
// to the end of the run.
void opening_driver(Run& run) {
  open_channel(run, "IN.TXT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  open_channel(run, "VARO.TAG", 2, kDefaultRecordLength, channel_mode::kOutput);
  open_channel(run, "R.DAT", 3, 65, channel_mode::kRecord);
  raise_run_time_error(run, error_number::kDiskFull);
}

TEST_F(RunFrameTest, EveryChannelIsClosedAfterTheReportAndBeforeThePrompt) {
  dos.standard_input_info = kConsoleDevice;
  dos.standard_output_info = kConsoleDevice;
  dos.add_file("C:\\IN.TXT", "x");
  dos.add_file("C:\\VARO.TAG", "old");
  run(opening_driver);
  EXPECT_EQ(dos.open_file_handles(), 0u);
  // The output channel's close is its first flush, which cuts the file.
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "");
  // The report, the closes (# for a close, w for a write), the prompt (~
  // for its key wait), in the order they were made.
  std::string events;
  // Starts at the first byte of the report, which leaves out the writes and closes of the start-up
  // and the opens.
  for (std::size_t i = index_of(DosCallKind::kDirectConsoleOutput); i < dos.calls.size(); ++i) {
    switch (dos.calls[i].kind) {
      case DosCallKind::kDirectConsoleOutput:
        events += static_cast<char>(dos.calls[i].count);
        break;
      case DosCallKind::kClose:
        events += '#';
        break;
      case DosCallKind::kWrite:
        events += 'w';
        break;
      case DosCallKind::kWaitKey:
        events += '~';
        break;
      default:
        break;
    }
  }
  // The search starts at 2 to pass the report's leading line end. Adding 2 then takes in the line
  // end that closes it.
  const std::string report_text = dos.output.substr(0, dos.output.find("\r\n", 2) + 2);
  EXPECT_EQ(report_text.substr(0, 11), "\r\nDisk full");
  // The channels give "#", "w#" and "#" in turn: only the output channel writes before it closes.
  EXPECT_EQ(events, report_text + "#w##\r\nHit any key to return to system~\r\n");
}

// The fault hits only writes of zero bytes, which here is the output channel's flush on closing.
// Its handle must still be released, and the first and last " at address " being the same place
// shows that there is a single report.
TEST_F(RunFrameTest, AChannelWhoseCloseFailsAfterTheReportIsReleasedWithoutASecondReport) {
  dos.add_file("C:\\IN.TXT", "x");
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kWrite && call.count == 0) {
      return Fault::critical_error(critical_code::kWriteProtected);
    }
    return std::nullopt;
  };
  run(opening_driver);
  EXPECT_EQ(dos.open_file_handles(), 0u);
  EXPECT_EQ(dos.output.find(" at address "), dos.output.rfind(" at address "));
  EXPECT_NE(dos.output.find("Disk full"), std::string::npos);
  EXPECT_EQ(dos.exit_code, 0);
}

// The last occurrence is what counts, since break checking is also set once during start-up.
// Giving the state back only after the key wait keeps the handler in place while the prompt is up.
TEST_F(RunFrameTest, TheMachineStateIsGivenBackAfterThePrompt) {
  dos.standard_input_info = kConsoleDevice;
  dos.standard_output_info = kConsoleDevice;
  driver_state.error = error_number::kDiskFull;
  run(raising_driver);
  const std::size_t wait = index_of(DosCallKind::kWaitKey);
  EXPECT_LT(wait, last_index_of(DosCallKind::kRestoreHandler));
  EXPECT_LT(wait, last_index_of(DosCallKind::kSetBreakChecking));
  EXPECT_EQ(kinds().back(), DosCallKind::kExit);
}

// The driver ends without closing its two channels, so the end of the run must do it. The closes
// come before the critical error vector is given back, so the handler is still in place for an
// error during a close.
TEST_F(RunFrameTest, TheNormalEndClosesWhatIsStillOpen) {
  dos.add_file("C:\\IN.TXT", "x");
  run([](dirarad::Run& run) {
    open_channel(run, "IN.TXT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
    open_channel(run, "R.DAT", 7, 65, channel_mode::kRecord);
    end_the_run(run);
  });
  EXPECT_EQ(dos.open_file_handles(), 0u);
  EXPECT_EQ(dos.output, "");
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_LT(last_index_of(DosCallKind::kClose), last_index_of(DosCallKind::kRestoreHandler));
}

}  // namespace
}  // namespace dirarad
