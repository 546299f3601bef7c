/*
 * Runs the channel open and close code against a simulated DOS and checks the run-time errors, the
 * DOS calls made and what is left in the files. A test first lays out files, directories or
 * devices, then calls start(), and may then set a fault hook that refuses chosen calls. Opens and
 * closes go through the shared run, whose channels.open table is keyed by channel number, while
 * dos keeps the call log, the files and the count of open handles. Hooks are set after start(),
 * and usually after the opens that must succeed, because they act on whatever calls come next.
 */
#include "services/channels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// The two sides of the version split in OpenFailureTest: with a major number below 3 no extended
// error may be asked for, so the same refusal can end in a different run-time error.
constexpr DosVersion kDos5{5, 0};
constexpr DosVersion kDos2{2, 10};

// Has no gtest base of its own, so that it can be joined either with Test for single tests or with
// TestWithParam for tables.
class ChannelFixture : public FakeRun {
 protected:
  // Passes its arguments straight to open_channel and hands back what error_of caught. The result
  // is optional: an empty one compares unequal to every error code, so an expectation of an error
  // fails on it.
  std::optional<std::uint8_t> open_error(const std::string& name, std::int16_t number,
                                         std::int16_t record_length, std::uint8_t mode) {
    return error_of([&] { open_channel(run, name, number, record_length, mode); });
  }
};

class ChannelTest : public ChannelFixture, public ::testing::Test {};

// The checks made before DOS is asked anything.
struct EarlyCheckCase {
  // Becomes part of the gtest name through the lambda at the end of the table, so it must be
  // unique within its table and hold only letters, digits and underscores.
  const char* title;
  std::string name;
  std::int16_t number;
  std::int16_t record_length;
  // The expected run-time error, not a DOS error code.
  std::uint8_t error;
};

class OpenEarlyCheckTest : public ChannelFixture,
                           public ::testing::TestWithParam<EarlyCheckCase> {};

TEST_P(OpenEarlyCheckTest, FailsBeforeAnyDosOpen) {
  const EarlyCheckCase& c = GetParam();
  // F.TXT exists, so the rows that name it can fail only for their number or record length, not
  // because the file is missing.
  dos.add_file("C:\\F.TXT", "data");
  start();
  // Occupies number 9 for the rows that need a number already in use. OTHER.TXT does not exist, so
  // this open also creates it.
  open_channel(run, "C:\\OTHER.TXT", 9, kDefaultRecordLength, kRecord);
  // Counted after channel 9 is open, since that open makes DOS opens of its own. The refused open
  // must add none to this figure.
  const std::size_t opens = calls_since_start(DosCallKind::kOpen).size();
  EXPECT_EQ(open_error(c.name, c.number, c.record_length, kRecord), c.error);
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).size(), opens);
  // The one entry is channel 9: a refused open neither adds a channel nor disturbs the one already
  // holding the number.
  EXPECT_EQ(run.channels.open.size(), 1u);
}

// Rows with two faults fix the order of the checks. "A+B" with number 0 gives the bad name error,
// so the name is judged before the number; number 9 with length 0 gives "already open", so the
// number is judged before the record length. Numbers 0, 256 and -1 lie just outside the accepted
// range of 1 to 255.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenEarlyCheckTest,
    ::testing::Values(
        EarlyCheckCase{"empty_name", "", 1, 65, error_number::kBadFileNameOrNumber},
        EarlyCheckCase{"empty_name_before_number", "", 0, 65, error_number::kBadFileNameOrNumber},
        EarlyCheckCase{"bad_name_before_number", "A+B", 0, 65, error_number::kBadFileName},
        EarlyCheckCase{"wildcard_in_last_part", "FOO*", 1, 65, error_number::kBadFileName},
        EarlyCheckCase{"unknown_drive", "Q:F.TXT", 1, 65, error_number::kDeviceUnavailable},
        EarlyCheckCase{"number_0", "F.TXT", 0, 65, error_number::kBadFileNameOrNumber},
        EarlyCheckCase{"number_256", "F.TXT", 256, 65, error_number::kBadFileNameOrNumber},
        EarlyCheckCase{"number_negative", "F.TXT", -1, 65, error_number::kBadFileNameOrNumber},
        EarlyCheckCase{"number_open", "F.TXT", 9, 65, error_number::kFileAlreadyOpen},
        EarlyCheckCase{"number_open_before_length", "F.TXT", 9, 0, error_number::kFileAlreadyOpen},
        EarlyCheckCase{"record_length_0", "F.TXT", 1, 0, error_number::kIllegalFunctionCall},
        EarlyCheckCase{"record_length_minus_2", "F.TXT", 1, -2,
                       error_number::kIllegalFunctionCall}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(ChannelTest, AnOpenChannelStartsAtRecordZeroWithMoreData) {
  dos.add_file("C:\\F.TXT", "data");
  start();
  // 255 is the highest channel number and 32767 the largest record length that the signed 16-bit
  // parameter can carry.
  open_channel(run, "f.txt", 255, 32767, kRecord);
  const Channel& channel = run.channels.open.at(255);
  EXPECT_EQ(channel.record_length, 32767);
  EXPECT_EQ(channel.record_position, 0);
  EXPECT_TRUE(channel.more_data);
  // The name is kept as a full path in capitals, although it was given as "f.txt". Finding a name
  // held by another channel depends on such a common form.
  EXPECT_EQ(channel.name, "C:\\F.TXT");
  // For an open, the logged call carries the access code in its count field; the other tests read
  // it there too.
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).at(0).count, access::kReadWrite);
}

struct DefaultLengthCase {
  std::uint8_t mode;
  // The access code expected in the first and only DOS open of the round.
  std::uint8_t access_code;
  std::uint16_t record_length;
};

// kDefaultRecordLength stands for a length that depends on the mode: 512 for sequential input and
// output, 128 for record mode.
TEST_F(ChannelTest, EachModeHasItsAccessAndDefaultLength) {
  dos.add_file("C:\\F.TXT");
  start();
  for (const DefaultLengthCase c : {DefaultLengthCase{kSequential, access::kRead, 512},
                                    DefaultLengthCase{kOutput, access::kWrite, 512},
                                    DefaultLengthCase{kRecord, access::kReadWrite, 128}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    open_channel(run, "F.TXT", 1, kDefaultRecordLength, c.mode);
    // The log grows over the rounds, so back() picks the open that belongs to the current mode.
    EXPECT_EQ(calls_since_start(DosCallKind::kOpen).back().count, c.access_code);
    EXPECT_EQ(run.channels.open.at(1).record_length, c.record_length);
    // Number 1 is used again in the next round, which would otherwise fail as already open.
    // Closing the output channel cuts the file, which does no harm because it is empty from the
    // start.
    close_channels(run, {1});
  }
}

// How a DOS refusal during the open turns into a run-time error.
enum class Refused { kFirstOpen, kCreate, kOpenAfterCreate };

struct OpenFailureCase {
  const char* title;
  std::uint8_t mode;
  // Selects the call to refuse and also whether F.TXT exists beforehand, since a create is reached
  // only when the first open finds no file.
  Refused refused;
  // The code the refused call itself returns; the extended code can refine it.
  std::uint16_t dos_error;
  std::uint16_t extended;  // what 59h answers; 0: the error code
  DosVersion version;
  std::uint8_t error;
};

class OpenFailureTest : public ChannelFixture, public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, GivesItsRunTimeError) {
  const OpenFailureCase& c = GetParam();
  // The file exists when the first open is refused; else the open creates it.
  if (c.refused == Refused::kFirstOpen) dos.add_file("C:\\F.TXT", "kept");
  // Comes before the hook is set, so that the calls made while starting are not refused.
  start(c.version);
  // Captured by reference, so the count lives on between calls of the hook.
  int opens = 0;
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    const Fault fault = Fault::dos_error(c.dos_error, c.extended);
    switch (c.refused) {
      case Refused::kFirstOpen:
        // Every open, so that the access ladder is refused to its end.
        if (call.kind == DosCallKind::kOpen) return fault;
        break;
      case Refused::kCreate:
        if (call.kind == DosCallKind::kCreate) return fault;
        break;
      case Refused::kOpenAfterCreate:
        // The kind is tested first, so only opens are counted. The open of the missing file makes
        // opens 1 and goes through to fail by itself; after the create, the second open makes it 2
        // and is refused.
        if (call.kind == DosCallKind::kOpen && ++opens > 1) return fault;
        break;
    }
    // No fault: the call takes its normal course.
    return std::nullopt;
  };
  EXPECT_EQ(open_error("F.TXT", 1, kDefaultRecordLength, c.mode), c.error);
  // Whatever step was refused, neither a table entry nor a handle may remain, or the number and
  // the handle would stay taken after a failed open.
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
  // The extended error call, 59h, came with DOS 3.0, so on an older version it must not be made at
  // all.
  if (c.version.major < 3) {
    EXPECT_TRUE(calls_since_start(DosCallKind::kExtendedError).empty());
  }
  if (c.refused == Refused::kFirstOpen) {
    // Matters most for output mode: a refused open must leave the old contents uncut.
    EXPECT_EQ(dos.file("C:\\F.TXT")->data, "kept");
  }
}

using dos_error::kAccessDenied;
using dos_error::kFileNotFound;
using dos_error::kLockViolation;
using dos_error::kPathNotFound;
using dos_error::kSharingViolation;
using dos_error::kTooManyOpenFiles;
constexpr std::uint16_t kNoDirectoryEntry = dos_error::kCannotMakeDirectoryEntry;
// DOS codes and run-time errors use the same names for different values. The suffix keeps this
// run-time error apart from the DOS code kPathNotFound brought in above.
constexpr std::uint8_t kPathNotFoundError = error_number::kPathNotFound;
constexpr std::uint8_t kNotFound = error_number::kFileNotFound;
constexpr std::uint8_t kPermission = error_number::kPermissionDenied;
constexpr std::uint8_t kAccessError = error_number::kPathFileAccessError;
constexpr std::uint8_t kTooMany = error_number::kTooManyFiles;
constexpr Refused kFirst = Refused::kFirstOpen;
constexpr Refused kCreate = Refused::kCreate;
constexpr Refused kAfter = Refused::kOpenAfterCreate;

// Refusals of an existing file. Access denied splits on the extended code: a sharing or lock
// violation gives permission denied, otherwise path/file access error. On DOS 2 the extended code
// in the row goes unseen, so the same violations give the access error. A code with no rule of its
// own falls to a default for the mode: file not found for input, too many files for output,
// path/file access error for record.
INSTANTIATE_TEST_SUITE_P(
    FirstOpen, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"input_path", kSequential, kFirst, kPathNotFound, 0, kDos5,
                        kPathNotFoundError},
        OpenFailureCase{"output_path", kOutput, kFirst, kPathNotFound, 0, kDos5,
                        kPathNotFoundError},
        OpenFailureCase{"record_path", kRecord, kFirst, kPathNotFound, 0, kDos5,
                        kPathNotFoundError},
        OpenFailureCase{"input_missing", kSequential, kFirst, kFileNotFound, 0, kDos5, kNotFound},
        OpenFailureCase{"input_sharing", kSequential, kFirst, kAccessDenied, kSharingViolation,
                        kDos5, kPermission},
        OpenFailureCase{"input_lock", kSequential, kFirst, kAccessDenied, kLockViolation, kDos5,
                        kPermission},
        OpenFailureCase{"input_denied", kSequential, kFirst, kAccessDenied, 0, kDos5, kAccessError},
        OpenFailureCase{"input_denied_no_entry", kSequential, kFirst, kAccessDenied,
                        kNoDirectoryEntry, kDos5, kAccessError},
        OpenFailureCase{"output_sharing", kOutput, kFirst, kAccessDenied, kSharingViolation, kDos5,
                        kPermission},
        OpenFailureCase{"output_denied", kOutput, kFirst, kAccessDenied, 0, kDos5, kAccessError},
        OpenFailureCase{"record_lock", kRecord, kFirst, kAccessDenied, kLockViolation, kDos5,
                        kPermission},
        OpenFailureCase{"record_denied", kRecord, kFirst, kAccessDenied, 0, kDos5, kAccessError},
        OpenFailureCase{"input_sharing_dos2", kSequential, kFirst, kAccessDenied, kSharingViolation,
                        kDos2, kAccessError},
        OpenFailureCase{"output_sharing_dos2", kOutput, kFirst, kAccessDenied, kSharingViolation,
                        kDos2, kAccessError},
        OpenFailureCase{"record_lock_dos2", kRecord, kFirst, kAccessDenied, kLockViolation, kDos2,
                        kAccessError},
        OpenFailureCase{"input_other", kSequential, kFirst, kTooManyOpenFiles, 0, kDos5, kNotFound},
        OpenFailureCase{"output_other", kOutput, kFirst, kTooManyOpenFiles, 0, kDos5, kTooMany},
        OpenFailureCase{"record_other", kRecord, kFirst, kTooManyOpenFiles, 0, kDos5,
                        kAccessError}),
    [](const auto& test) { return std::string(test.param.title); });

// Here access denied with no free directory entry means too many files, and DOS 2, unable to ask
// for the reason, gives that for plain access denied as well. Path not found has no error of its
// own at this step, unlike at the first open, and takes the default of the mode: too many files
// for output, access error for record.
INSTANTIATE_TEST_SUITE_P(
    Create, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"output_no_entry", kOutput, kCreate, kAccessDenied, kNoDirectoryEntry,
                        kDos5, kTooMany},
        OpenFailureCase{"record_no_entry", kRecord, kCreate, kAccessDenied, kNoDirectoryEntry,
                        kDos5, kTooMany},
        OpenFailureCase{"output_denied", kOutput, kCreate, kAccessDenied, 0, kDos5, kAccessError},
        // A sharing violation is no reason of its own at the create.
        OpenFailureCase{"record_sharing", kRecord, kCreate, kAccessDenied, kSharingViolation, kDos5,
                        kAccessError},
        OpenFailureCase{"output_denied_dos2", kOutput, kCreate, kAccessDenied, 0, kDos2, kTooMany},
        OpenFailureCase{"record_denied_dos2", kRecord, kCreate, kAccessDenied, 0, kDos2, kTooMany},
        OpenFailureCase{"output_not_found", kOutput, kCreate, kFileNotFound, 0, kDos5, kNotFound},
        OpenFailureCase{"record_not_found", kRecord, kCreate, kFileNotFound, 0, kDos5, kNotFound},
        OpenFailureCase{"output_other", kOutput, kCreate, kTooManyOpenFiles, 0, kDos5, kTooMany},
        OpenFailureCase{"record_other", kRecord, kCreate, kTooManyOpenFiles, 0, kDos5,
                        kAccessError},
        OpenFailureCase{"output_path", kOutput, kCreate, kPathNotFound, 0, kDos5, kTooMany},
        OpenFailureCase{"record_path", kRecord, kCreate, kPathNotFound, 0, kDos5, kAccessError}),
    [](const auto& test) { return std::string(test.param.title); });

// Sharing and lock violations count as reasons again, as at the first open, but path not found
// still takes the default of the mode, as at the create. Access denied on DOS 2 gives the access
// error here, not too many files.
INSTANTIATE_TEST_SUITE_P(
    OpenAfterCreate, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"output_sharing", kOutput, kAfter, kAccessDenied, kSharingViolation, kDos5,
                        kPermission},
        OpenFailureCase{"record_lock", kRecord, kAfter, kAccessDenied, kLockViolation, kDos5,
                        kPermission},
        OpenFailureCase{"output_denied", kOutput, kAfter, kAccessDenied, 0, kDos5, kAccessError},
        OpenFailureCase{"record_denied_dos2", kRecord, kAfter, kAccessDenied, kSharingViolation,
                        kDos2, kAccessError},
        OpenFailureCase{"output_not_found", kOutput, kAfter, kFileNotFound, 0, kDos5, kNotFound},
        OpenFailureCase{"record_not_found", kRecord, kAfter, kFileNotFound, 0, kDos5, kNotFound},
        OpenFailureCase{"output_other", kOutput, kAfter, kTooManyOpenFiles, 0, kDos5, kTooMany},
        OpenFailureCase{"record_other", kRecord, kAfter, kTooManyOpenFiles, 0, kDos5, kAccessError},
        OpenFailureCase{"output_path", kOutput, kAfter, kPathNotFound, 0, kDos5, kTooMany},
        OpenFailureCase{"record_path", kRecord, kAfter, kPathNotFound, 0, kDos5, kAccessError}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(ChannelTest, AMissingFileIsCreatedInOutputAndRecordMode) {
  start();
  for (const std::uint8_t mode : {kOutput, kRecord}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string name = mode == kOutput ? "C:\\NEW.OUT" : "C:\\NEW.REC";
    // Marks where this open begins in the log, so that the calls of the earlier round are left
    // out.
    const std::size_t first = dos.calls.size();
    open_channel(run, name, 1, kDefaultRecordLength, mode);
    std::vector<DosCallKind> kinds;
    for (std::size_t i = first; i < dos.calls.size(); ++i) {
      // Drive and directory queries are passed over, so the expected order does not depend on how
      // the name was resolved. Only the first four remaining kinds are compared, which leaves
      // calls after the second open free to vary.
      if (dos.calls[i].kind != DosCallKind::kCurrentDrive &&
          dos.calls[i].kind != DosCallKind::kCurrentDirectory) {
        kinds.push_back(dos.calls[i].kind);
      }
    }
    // Opened, created and closed at once, opened again.
    EXPECT_EQ(std::vector<DosCallKind>(kinds.begin(), kinds.begin() + 4),
              (std::vector<DosCallKind>{DosCallKind::kOpen, DosCallKind::kCreate,
                                        DosCallKind::kClose, DosCallKind::kOpen}));
    EXPECT_EQ(dos.file(name)->data, "");
    close_channels(run, {1});
    EXPECT_EQ(dos.open_file_handles(), 0u);
  }
}

TEST_F(ChannelTest, AMissingFileOrDirectoryFailsForInput) {
  // Makes the path to NONE.TXT valid, so that only the file is missing. The second name lacks its
  // directory and must give the other error.
  dos.add_directory("C:\\DIR");
  start();
  EXPECT_EQ(open_error("C:\\DIR\\NONE.TXT", 1, kDefaultRecordLength, kSequential), kNotFound);
  EXPECT_EQ(open_error("C:\\NONE\\F.TXT", 1, kDefaultRecordLength, kSequential),
            kPathNotFoundError);
  // Input mode must stop at the failed open, where output and record mode would go on to create
  // the file.
  EXPECT_TRUE(calls_since_start(DosCallKind::kCreate).empty());
  EXPECT_FALSE(dos.exists("C:\\DIR\\NONE.TXT"));
}

TEST_F(ChannelTest, ADirectoryIsRefusedForAccess) {
  dos.add_directory("C:\\DIR");
  start();
  EXPECT_EQ(open_error("DIR", 1, kDefaultRecordLength, kRecord), kAccessError);
}

TEST_F(ChannelTest, TheAccessLadderOpensAReadOnlyFileForReading) {
  // The file is exactly one record of 256 bytes, so a single read can check all of it.
  dos.add_file("C:\\RUMOURS.BBS", std::string(256, 'r'), /*read_only=*/true);
  start();
  open_channel(run, "RUMOURS.BBS", 1, 256, kRecord);
  std::vector<std::uint32_t> access_codes;
  for (const DosCall& call : calls_since_start(DosCallKind::kOpen))
    access_codes.push_back(call.count);
  // Record mode tries read/write, then write only, then read only. The read-only file refuses the
  // first two, and the channel ends with read access alone.
  EXPECT_EQ(access_codes,
            (std::vector<std::uint32_t>{access::kReadWrite, access::kWrite, access::kRead}));
  std::vector<unsigned char> record(256);
  record_read(run, 1, record);
  EXPECT_EQ(record, std::vector<unsigned char>(256, 'r'));
  // A record write on it is refused for access.
  EXPECT_EQ(error_of([&] { record_write(run, 1, record); }), kAccessError);
  // The refused write must not have changed the file.
  EXPECT_EQ(dos.file("C:\\RUMOURS.BBS")->data, std::string(256, 'r'));
}

TEST_F(ChannelTest, AFileOpenedWriteOnlyByTheLadderCannotBeRead) {
  dos.add_file("C:\\F.TXT", "data");
  start();
  int opens = 0;
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    // Refuses just the first open, the read/write one. The ladder's next step, write only, then
    // succeeds and ends it.
    if (call.kind == DosCallKind::kOpen && ++opens == 1) return Fault::dos_error(kAccessDenied);
    return std::nullopt;
  };
  open_channel(run, "F.TXT", 1, 4, kRecord);
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).back().count, access::kWrite);
  std::vector<unsigned char> record(4);
  // The open itself succeeded, so the missing read access shows up only at the first read.
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), kAccessError);
}

TEST_F(ChannelTest, AReadOnlyFileCannotBeOpenedForOutput) {
  dos.add_file("C:\\VARO.TAG", "old records", /*read_only=*/true);
  start();
  // Output mode gets no read-only fallback that would let this open succeed, unlike record mode on
  // such a file.
  EXPECT_EQ(open_error("VARO.TAG", 2, kDefaultRecordLength, kOutput), kAccessError);
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "old records");
}

TEST_F(ChannelTest, ADosDeviceNameOpensAsACharacterDevice) {
  dos.standard_input = "typed";
  start();
  open_channel(run, "CON", 1, kDefaultRecordLength, kSequential);
  const Channel& channel = run.channels.open.at(1);
  EXPECT_TRUE(channel.character_device);
  EXPECT_TRUE(channel.standard_input_device);
  EXPECT_TRUE(channel.standard_output_device);
  // Sequential input from a device goes one byte at a time: the default length gives 1 here, where
  // a disk file gets 512, and the buffer has the same size.
  EXPECT_EQ(channel.record_length, 1);
  EXPECT_EQ(channel.buffer.size(), 1u);
  const auto raw = calls_since_start(DosCallKind::kSetDeviceInformation);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].handle, channel.handle);
  // The mask keeps the raw bit and the high byte: raw must be set and the high byte must be zero,
  // as DOS demands when device information is set. The other low bits are not checked.
  EXPECT_EQ(raw[0].count & (device_info::kRaw | 0xFF00u), device_info::kRaw);
}

TEST_F(ChannelTest, ACharacterDeviceKeepsItsRecordLengthInRecordMode) {
  start();
  // DOS knows a device by its base name, whatever the directory or extension, so this opens NUL
  // and no file on disk.
  open_channel(run, "C:\\DEV\\NUL.XYZ", 1, 65, kRecord);
  EXPECT_TRUE(run.channels.open.at(1).character_device);
  EXPECT_EQ(run.channels.open.at(1).record_length, 65);
}

TEST_F(ChannelTest, ARefusedRawModeIsADeviceError) {
  dos.refuse_raw_mode = true;
  start();
  EXPECT_EQ(open_error("NUL", 1, kDefaultRecordLength, kSequential), error_number::kDeviceIoError);
  EXPECT_TRUE(run.channels.open.empty());
  // Raw mode is set on a handle that is already open, so the failure has to close that handle
  // again.
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

TEST_F(ChannelTest, OutputIsCutAtItsFirstFlushNotAtTheOpen) {
  dos.add_file("C:\\VARO.TAG", std::string(1000, 'x'));
  start();
  open_channel(run, "VARO.TAG", 2, kDefaultRecordLength, kOutput);
  // The open only notes that a cut is due. Until the first flush the 1000 old bytes are still
  // there, and no write has been made.
  EXPECT_TRUE(run.channels.open.at(2).truncate_pending);
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data.size(), 1000u);
  EXPECT_TRUE(calls_since_start(DosCallKind::kWrite).empty());
  close_channels(run, {2});
  const auto writes = calls_since_start(DosCallKind::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  // A DOS write of 0 bytes cuts the file at the current position. Here that is the start, so 1000
  // bytes become none.
  EXPECT_EQ(writes[0].count, 0u);
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "");
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

TEST_F(ChannelTest, OutputToAMissingFileLeavesAnEmptyOne) {
  start();
  open_channel(run, "VARO.TAG", 2, kDefaultRecordLength, kOutput);
  close_channels(run, {2});
  ASSERT_TRUE(dos.exists("C:\\VARO.TAG"));
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "");
}

TEST_F(ChannelTest, OutputToACharacterDeviceIsNeverCut) {
  start();
  open_channel(run, "NUL", 2, kDefaultRecordLength, kOutput);
  // A device has no contents to cut, so no cut is noted and the close makes no zero-byte write.
  EXPECT_FALSE(run.channels.open.at(2).truncate_pending);
  close_channels(run, {2});
  EXPECT_TRUE(calls_since_start(DosCallKind::kWrite).empty());
}

class HeldNameTest : public ChannelFixture, public ::testing::TestWithParam<std::string> {};

TEST_P(HeldNameTest, OutputToANameAnotherChannelHoldsIsAlreadyOpen) {
  // WORK becomes the current directory of drive C, so the relative names in the table lead to
  // C:\WORK.
  dos.directories_of_drives['C'] = "WORK";
  dos.add_file("C:\\WORK\\VARO.TAG", "records");
  start();
  open_channel(run, "VARO.TAG", 1, 256, kRecord);
  const std::size_t opens = calls_since_start(DosCallKind::kOpen).size();
  EXPECT_EQ(open_error(GetParam(), 2, kDefaultRecordLength, kOutput),
            error_number::kFileAlreadyOpen);
  // The clash is found by comparing resolved names, before DOS is asked to open anything.
  EXPECT_EQ(calls_since_start(DosCallKind::kOpen).size(), opens);
  EXPECT_EQ(run.channels.open.count(2), 0u);
  close_channels(run, {1});
  EXPECT_EQ(dos.file("C:\\WORK\\VARO.TAG")->data, "records");
}

// Five spellings of one path, differing in case, relative parts and drive. "..\WORK\Varo.Tag", for
// one, goes up from WORK to the root and down again to the held file.
INSTANTIATE_TEST_SUITE_P(Names, HeldNameTest,
                         ::testing::Values("VARO.TAG", "varo.tag", ".\\VARO.TAG",
                                           "C:\\WORK\\VARO.TAG", "..\\WORK\\Varo.Tag"));

TEST_F(ChannelTest, OutputToAHostFileAnotherChannelHoldsIsAlreadyOpen) {
  dos.add_file("C:\\VARO.TAG", "records");
  // The two names stay different after resolving, so comparing names cannot find the clash; the
  // file must be opened before it can be recognized as the one already held.
  dos.add_link("C:\\LINK.TAG", "C:\\VARO.TAG");
  start();
  open_channel(run, "VARO.TAG", 1, kDefaultRecordLength, kSequential);
  EXPECT_EQ(open_error("LINK.TAG", 2, kDefaultRecordLength, kOutput),
            error_number::kFileAlreadyOpen);
  EXPECT_EQ(run.channels.open.count(2), 0u);
  // The handle that found it is closed again; nothing was cut.
  EXPECT_EQ(dos.open_file_handles(), 1u);
  EXPECT_TRUE(calls_since_start(DosCallKind::kWrite).empty());
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "records");
}

// Input and record channels may share a file in either order, since neither mode cuts it at the
// flush.
TEST_F(ChannelTest, OnlyOutputIsRefusedForAHeldName) {
  dos.add_file("C:\\VARO.TAG", "records");
  start();
  open_channel(run, "VARO.TAG", 1, kDefaultRecordLength, kSequential);
  open_channel(run, "VARO.TAG", 2, 65, kRecord);
  open_channel(run, "VARO.TAG", 3, kDefaultRecordLength, kSequential);
  EXPECT_EQ(run.channels.open.size(), 3u);
}

TEST_F(ChannelTest, ClosingAChannelThatIsNotOpenDoesNothing) {
  start();
  close_channels(run, {7});
  // Compared with the whole log as it stood after start(), so not one DOS call of any kind is
  // allowed.
  EXPECT_EQ(dos.calls.size(), calls_at_start);
}

TEST_F(ChannelTest, AnEmptyListClosesEveryChannel) {
  dos.add_file("C:\\A.TXT");
  dos.add_file("C:\\B.TXT");
  start();
  open_channel(run, "A.TXT", 1, kDefaultRecordLength, kSequential);
  open_channel(run, "B.TXT", 200, 10, kRecord);
  close_channels(run, {});
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

TEST_F(ChannelTest, EveryNumberFrom1To255CanBeOpenAtOnce) {
  start();
  // The 16-bit counter can pass 255 and end the loop; an 8-bit one would wrap to 0 and never
  // finish.
  for (std::int16_t number = 1; number <= 255; ++number) {
    open_channel(run, "C:\\F" + std::to_string(number), number, kDefaultRecordLength, kRecord);
  }
  EXPECT_EQ(run.channels.open.size(), 255u);
  close_channels(run, {});
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

TEST_F(ChannelTest, AClosedNumberMayBeOpenedAgainInAnotherMode) {
  dos.add_file("C:\\A.TXT", "abc");
  start();
  open_channel(run, "A.TXT", 1, kDefaultRecordLength, kSequential);
  close_channels(run, {1});
  // The new open brings its own mode and record length; nothing of the closed channel carries over
  // to the number.
  open_channel(run, "A.TXT", 1, 3, kRecord);
  EXPECT_EQ(run.channels.open.at(1).mode, kRecord);
}

TEST_F(ChannelTest, ACriticalErrorDuringACloseReleasesTheChannel) {
  dos.add_file("C:\\A.TXT", "abc");
  start();
  open_channel(run, "A.TXT", 1, 3, kRecord);
  // Set after the open, so that the fault meets the close being tested.
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kClose)
      return Fault::critical_error(critical_code::kDriveNotReady);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { close_channels(run, {1}); }), error_number::kDiskNotReady);
  // The error is still reported, but the number is free again and a second close would find
  // nothing to do.
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

TEST_F(ChannelTest, ACriticalErrorDuringTheCutReleasesTheChannelAndClosesItsHandle) {
  dos.add_file("C:\\VARO.TAG", "records");
  start();
  open_channel(run, "VARO.TAG", 2, kDefaultRecordLength, kOutput);
  // Saved now, because the table entry is gone by the time the log is checked.
  const std::uint16_t handle = run.channels.open.at(2).handle;
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    // The one write here is the zero-byte cut that the close makes. Its error is the one reported,
    // yet the handle must still be closed afterwards.
    if (call.kind == DosCallKind::kWrite)
      return Fault::critical_error(critical_code::kWriteProtected);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { close_channels(run, {2}); }), error_number::kPermissionDenied);
  EXPECT_TRUE(run.channels.open.empty());
  const auto closes = calls_since_start(DosCallKind::kClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].handle, handle);
  EXPECT_EQ(dos.open_file_handles(), 0u);
  EXPECT_EQ(dos.file("C:\\VARO.TAG")->data, "records");
}

TEST_F(ChannelTest, ARefusedCloseIsATransferError) {
  dos.add_file("C:\\A.TXT");
  start();
  open_channel(run, "A.TXT", 1, kDefaultRecordLength, kSequential);
  open_channel(run, "NUL", 2, kDefaultRecordLength, kSequential);
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    // The same refusal serves both channels: on the disk file the lock violation gives permission
    // denied, on the device it gives a device I/O error.
    if (call.kind == DosCallKind::kClose) return Fault::dos_error(kAccessDenied, kLockViolation);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { close_channels(run, {1}); }), kPermission);
  EXPECT_EQ(error_of([&] { close_channels(run, {2}); }), error_number::kDeviceIoError);
  EXPECT_TRUE(run.channels.open.empty());
}

TEST_F(ChannelTest, ACriticalErrorWhileClosingTheCreatedFileFailsTheOpen) {
  start();
  // The first close of this open is that of the newly created file, before the second open, so the
  // fault strikes midway and the open must fail without leaving a handle.
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kClose)
      return Fault::critical_error(critical_code::kGeneralFailure);
    return std::nullopt;
  };
  EXPECT_EQ(open_error("NEW.TXT", 1, kDefaultRecordLength, kRecord), error_number::kDeviceIoError);
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

}  // namespace
}  // namespace dirarad
