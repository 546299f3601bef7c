/*
 * Opens devices by name as channels and checks the accepted modes, the DOS calls made and the
 * errors given. One table crosses devices with modes, a second varies the text after a printer's
 * colon, the installed and remote state and the DOS version. Single tests then follow the DOS
 * calls and what is left after a failed open. The tests fill in printer ports and remote devices
 * before start, and set fault hooks after it, so that only the open under test meets the fault.
 */
#include "services/devices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/channels.h"
#include "services/names.h"
#include "services/run_error.h"
#include "testing/fake_run.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::error_of;
using testing::FakeRun;
using testing::Fault;

constexpr std::uint8_t kSequential = channel_mode::kSequentialInput;
constexpr std::uint8_t kOutput = channel_mode::kOutput;
constexpr std::uint8_t kRecord = channel_mode::kRecord;

struct DeviceOpenCase {
  const char* title;
  std::string name;
  std::uint8_t mode;
  // With an error here the two fields below are not looked at.
  std::uint8_t open_error;  // 0 when the device opens
  // The mode the channel ends up in, which may differ from the one asked for: "SCRN:" opened for
  // records becomes an output channel.
  std::uint8_t channel_mode = 0;
  // The error of an end-of-file test on the open channel. Each device that opens in the table
  // refuses that test, so its row gives an error here.
  std::uint8_t end_of_file_error = 0;
};

class DeviceOpenTest : public FakeRun, public ::testing::TestWithParam<DeviceOpenCase> {};

TEST_P(DeviceOpenTest, OpensInTheModesItAccepts) {
  const DeviceOpenCase& c = GetParam();
  // All three printers are installed, so a printer row can fail only for its mode or its text, not
  // for a missing port.
  dos.printer_ports = {0x378, 0x278, 0x3BC};
  start();
  const auto opened = error_of([&] { open_channel(run, c.name, 1, kDefaultRecordLength, c.mode); });
  // A refused open must leave nothing behind, neither an entry in the channel table nor a DOS
  // handle.
  if (c.open_error != 0) {
    EXPECT_EQ(opened, c.open_error);
    EXPECT_TRUE(run.channels.open.empty());
    EXPECT_EQ(dos.open_file_handles(), 0u);
    return;
  }
  // Stops here if the open failed, since at(1) below would throw for a channel that is not there.
  ASSERT_EQ(opened, std::nullopt);
  const Channel& channel = run.channels.open.at(1);
  EXPECT_EQ(channel.mode, c.channel_mode);
  // The code is worked out from the name as the row gives it, so lower case ("lpt2:") and text
  // after the colon ("LPT3:bin") are covered too.
  EXPECT_EQ(channel.device_code, device_test(c.name));
  EXPECT_TRUE(channel.name.empty());
  EXPECT_EQ(error_of([&] { end_of_file_test(run, 1); }), c.end_of_file_error);
  // The channel stays open after its failed test, and its close releases it.
  close_channels(run, {1});
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

constexpr std::uint8_t kIllegal = error_number::kIllegalFunctionCall;
constexpr std::uint8_t kBadMode = error_number::kBadFileMode;
constexpr std::uint8_t kUnavailable = error_number::kDeviceUnavailable;

// "LPT1:X" for input gives kBadMode, although X is no valid printer text: the mode is judged
// before the text. The serial and pipe rows give kUnavailable whatever the mode, and "CONS:"
// refuses the record mode that "SCRN:" turns into output.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceOpenTest,
    ::testing::Values(
        DeviceOpenCase{"keyboard_input", "KYBD:", kSequential, 0, kSequential, kIllegal},
        DeviceOpenCase{"keyboard_output", "KYBD:", kOutput, kBadMode},
        DeviceOpenCase{"keyboard_record", "KYBD:", kRecord, kBadMode},
        DeviceOpenCase{"screen_input", "SCRN:", kSequential, kBadMode},
        DeviceOpenCase{"screen_output", "SCRN:", kOutput, 0, kOutput, kIllegal},
        DeviceOpenCase{"screen_record_becomes_output", "SCRN:", kRecord, 0, kOutput, kIllegal},
        DeviceOpenCase{"console_input", "CONS:", kSequential, kBadMode},
        DeviceOpenCase{"console_output", "CONS:", kOutput, 0, kOutput, kBadMode},
        DeviceOpenCase{"console_record", "CONS:", kRecord, kBadMode},
        DeviceOpenCase{"serial1_input", "COM1:", kSequential, kUnavailable},
        DeviceOpenCase{"serial1_output", "COM1:", kOutput, kUnavailable},
        DeviceOpenCase{"serial1_record", "COM1:", kRecord, kUnavailable},
        DeviceOpenCase{"serial2_input", "COM2:", kSequential, kUnavailable},
        DeviceOpenCase{"serial2_record", "COM2:", kRecord, kUnavailable},
        DeviceOpenCase{"pipe_input", "PIPE:", kSequential, kUnavailable},
        DeviceOpenCase{"pipe_output", "PIPE:", kOutput, kUnavailable},
        DeviceOpenCase{"pipe_record", "PIPE:", kRecord, kUnavailable},
        DeviceOpenCase{"printer1_input", "LPT1:", kSequential, kBadMode},
        DeviceOpenCase{"printer1_input_mode_before_text", "LPT1:X", kSequential, kBadMode},
        DeviceOpenCase{"printer1_output", "LPT1:", kOutput, 0, kOutput, kIllegal},
        DeviceOpenCase{"printer1_record", "LPT1:", kRecord, 0, kRecord, kIllegal},
        DeviceOpenCase{"printer2_record", "lpt2:", kRecord, 0, kRecord, kIllegal},
        DeviceOpenCase{"printer3_record", "LPT3:bin", kRecord, 0, kRecord, kIllegal}),
    [](const auto& test) { return std::string(test.param.title); });

class DeviceTest : public FakeRun, public ::testing::Test {};

// The text after the colon is ignored here, unlike a printer's. With handle 0 and no buffer there
// is nothing for DOS to open or close.
TEST_F(DeviceTest, TheKeyboardIsAChannelWithoutADosHandle) {
  start();
  open_channel(run, "kybd:XYZ", 1, kDefaultRecordLength, kSequential);
  const Channel& channel = run.channels.open.at(1);
  EXPECT_EQ(channel.handle, 0);
  EXPECT_TRUE(channel.buffer.empty());
  close_channels(run, {1});
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).size(), 0u);
  EXPECT_EQ(calls_since_start(DosCallKind::kClose).size(), 0u);
}

TEST_F(DeviceTest, ThePrinterIsItsDosDeviceInRawMode) {
  // The ports are in order from LPT1, so only the second printer is installed.
  dos.printer_ports = {0, 0x278, 0};
  start();
  open_channel(run, "LPT2:", 3, kDefaultRecordLength, kOutput);
  const Channel& channel = run.channels.open.at(3);
  // Must hold before the call is picked out below by its index.
  ASSERT_EQ(calls_since_start(DosCallKind::kOpen).size(), 1u);
  // calls_at_start is the index of the first call after the start, so this also requires that
  // nothing is asked of DOS before the open.
  const DosCall& open = dos.calls[calls_at_start];
  // DOS gets the name without its colon. For an open, the count of the recorded call holds the
  // access mode, checked next.
  EXPECT_EQ(open.name, "LPT2");
  EXPECT_EQ(open.count, access::kWrite);
  EXPECT_EQ(channel.handle, open.result.value);
  EXPECT_TRUE(channel.character_device);
  bool raw = false;
  for (const DosCall& call : dos.calls) {
    if (call.kind == DosCallKind::kSetDeviceInformation && call.handle == channel.handle) {
      // DOS wants the high byte to be zero when device information is set, so the raw bit alone is
      // not enough. Each matching call overwrites the flag, and the last one decides.
      raw = (call.count & device_info::kRaw) != 0 && (call.count & 0xFF00u) == 0;
    }
  }
  EXPECT_TRUE(raw);
  EXPECT_EQ(dos.open_file_handles(), 1u);
  close_channels(run, {3});
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

struct PrinterCase {
  const char* title;
  std::string after_colon;
  bool installed;
  // Counts only for a printer that is not installed, and only from DOS 3 on: the same remote LPT1
  // opens under 3.0 and is kUnavailable under 2.10.
  bool remote;
  DosVersion version;
  std::uint8_t error;  // 0 when the printer opens
};

class PrinterOpenTest : public FakeRun, public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterOpenTest, OpensAnInstalledOrRemotePrinter) {
  const PrinterCase& c = GetParam();
  if (c.installed) dos.printer_ports[0] = 0x378;
  if (c.remote) dos.remote_devices.insert("LPT1");
  start(c.version);
  // error_of gives an empty optional when nothing was raised, so the 0 of a row has to be turned
  // into std::nullopt before the two can be compared.
  EXPECT_EQ(error_of([&] {
              open_channel(run, "LPT1:" + c.after_colon, 1, kDefaultRecordLength, kRecord);
            }),
            c.error == 0 ? std::nullopt : std::optional<std::uint8_t>(c.error));
  EXPECT_EQ(run.channels.open.size(), c.error == 0 ? 1u : 0u);
  // A printer holds one DOS handle while it is open; a refused one must hold none.
  EXPECT_EQ(dos.open_file_handles(), c.error == 0 ? 1u : 0u);
}

constexpr DosVersion kDos5{5, 0};
constexpr DosVersion kDos3{3, 0};
constexpr DosVersion kDos2{2, 10};
constexpr std::uint8_t kBadName = error_number::kBadFileName;

// Only blanks or the word BIN, in either case and with spaces around it, may follow the colon. A
// space inside the word or a tab before it makes the name bad: "  BIN " opens, "B IN" and "\tBIN"
// do not.
INSTANTIATE_TEST_SUITE_P(
    Table, PrinterOpenTest,
    ::testing::Values(PrinterCase{"nothing", "", true, false, kDos5, 0},
                      PrinterCase{"blanks", "   ", true, false, kDos5, 0},
                      PrinterCase{"binary", "BIN", true, false, kDos5, 0},
                      PrinterCase{"binary_lower_case", "bIn", true, false, kDos5, 0},
                      PrinterCase{"binary_among_blanks", "  BIN ", true, false, kDos5, 0},
                      PrinterCase{"other_text", "X", true, false, kDos5, kBadName},
                      PrinterCase{"longer_word", "BINX", true, false, kDos5, kBadName},
                      PrinterCase{"blank_inside", "B IN", true, false, kDos5, kBadName},
                      PrinterCase{"tab_is_no_blank", "\tBIN", true, false, kDos5, kBadName},
                      PrinterCase{"not_installed", "", false, false, kDos5, kUnavailable},
                      PrinterCase{"not_installed_remote", "", false, true, kDos3, 0},
                      PrinterCase{"remote_under_dos2", "", false, true, kDos2, kUnavailable},
                      PrinterCase{"installed_under_dos2", "BIN", true, false, kDos2, 0}),
    [](const auto& test) { return std::string(test.param.title); });

// The text is judged before the device is opened, so a bad name costs no DOS open and leaves no
// handle to close.
TEST_F(DeviceTest, OtherTextAfterThePrinterColonAsksDosNothing) {
  dos.printer_ports[0] = 0x378;
  start();
  EXPECT_EQ(error_of([&] { open_channel(run, "LPT1:X", 1, kDefaultRecordLength, kRecord); }),
            kBadName);
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).size(), 0u);
}

// DOS reports a file that was not found, but the caller sees the device's error instead, and no
// channel is entered.
TEST_F(DeviceTest, APrinterThatDosRefusesIsUnavailable) {
  dos.printer_ports[0] = 0x378;
  start();
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kOpen) return Fault::dos_error(dos_error::kFileNotFound);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { open_channel(run, "LPT1:", 1, kDefaultRecordLength, kOutput); }),
            kUnavailable);
  EXPECT_TRUE(run.channels.open.empty());
}

// Here the open itself succeeds and the next step fails, so the handle already exists and has to
// be closed before the error goes out.
TEST_F(DeviceTest, APrinterWithoutDeviceInformationIsUnavailableAndClosed) {
  dos.printer_ports[0] = 0x378;
  start();
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kDeviceInformation) {
      return Fault::dos_error(dos_error::kInvalidHandle);
    }
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { open_channel(run, "LPT1:", 1, kDefaultRecordLength, kOutput); }),
            kUnavailable);
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

// An installed port settles the matter by itself. The question whether the handle is remote is
// kept for a printer without one.
TEST_F(DeviceTest, TheNetworkIsAskedOnlyForAPrinterThatIsNotInstalled) {
  dos.printer_ports[0] = 0x378;
  start();
  open_channel(run, "LPT1:", 1, kDefaultRecordLength, kOutput);
  EXPECT_EQ(calls_since_start(DosCallKind::kHandleIsRemote).size(), 0u);
}

}  // namespace
}  // namespace dirarad
