// Record read, record write and the end-of-file test of record mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/channels.h"
#include "services/run_error.h"
#include "testing/fake_run.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::error_of;
using testing::FakeRun;
using testing::Fault;

// The tests open their channel through this one mode value, except where a test needs a channel
// that takes no records.
constexpr std::uint8_t kRecord = channel_mode::kRecord;

// Copies by length, not up to a terminator, so a string built with an explicit size keeps its zero
// bytes.
std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The helpers all work on channel 1, and a test checks the channel's own state, the fake disk's
// contents and the log of DOS calls side by side.
class RecordFixture : public FakeRun {
 protected:
  // Opens the file on channel 1 in record mode.
  void open(const std::string& data, std::int16_t record_length) {
    dos.add_file("C:\\F.DAT", data);
    start();
    open_channel(run, "F.DAT", 1, record_length, kRecord);
  }
  // Picks the seeks out of the call log, where count holds the byte offset asked for. This shows
  // where a transfer was aimed even when the file's contents would look the same.
  std::vector<std::uint32_t> seek_offsets() const {
    std::vector<std::uint32_t> offsets;
    for (const DosCall& call : dos.calls) {
      if (call.kind == DosCallKind::kSeek) offsets.push_back(call.count);
    }
    return offsets;
  }
  bool at_end() { return end_of_file_test(run, 1) != 0; }
  // Looks the file up on the fake disk, so C:\F.DAT must have been added first, even when the
  // channel itself is on a device.
  std::string data() const { return dos.file("C:\\F.DAT")->data; }
};

class RecordTest : public RecordFixture, public ::testing::Test {};

// The offset of a transfer is the record position times the record length: 0 x 65, 1 x 65 and 2 x
// 65. The position counts whole records from zero, so it stands at 3 after three writes.
TEST_F(RecordTest, WritesFollowOneAnotherFromTheFirstRecord) {
  open("", 65);
  for (const char c : {'a', 'b', 'c'}) record_write(run, 1, bytes(std::string(65, c)));
  EXPECT_EQ(data(), std::string(65, 'a') + std::string(65, 'b') + std::string(65, 'c'));
  EXPECT_EQ(seek_offsets(), (std::vector<std::uint32_t>{0, 65, 130}));
  EXPECT_EQ(run.channels.open.at(1).record_position, 3);
}

// Two bytes are written at 0, and the next record still starts at 10. The gap from 2 to 9 reads
// back as eight zeros.
TEST_F(RecordTest, ASizeBelowTheRecordLengthStillStepsAWholeRecord) {
  open("", 10);
  record_write(run, 1, bytes("ab"));
  record_write(run, 1, bytes("cd"));
  EXPECT_EQ(seek_offsets(), (std::vector<std::uint32_t>{0, 10}));
  EXPECT_EQ(data(), std::string("ab") + std::string(8, '\0') + "cd");
}

// Standing at the file's size is not yet the end. After two full reads the position is 2 and the
// next offset 512, equal to the size, but only the third read, which gets nothing, sets the end.
// The 0xAA fill proves that the zeros come from the read and are not left over.
TEST_F(RecordTest, AFileOfWholeRecordsIsAtItsEndOnlyAfterAnEmptyRead) {
  open(std::string(256, '1') + std::string(256, '2'), 256);
  std::vector<unsigned char> record(256, 0xAA);
  EXPECT_FALSE(at_end());
  record_read(run, 1, record);
  EXPECT_EQ(record, bytes(std::string(256, '1')));
  EXPECT_FALSE(at_end());
  record_read(run, 1, record);
  EXPECT_EQ(record, bytes(std::string(256, '2')));
  EXPECT_FALSE(at_end());
  record_read(run, 1, record);
  EXPECT_EQ(record, std::vector<unsigned char>(256, 0));
  EXPECT_TRUE(at_end());
  EXPECT_EQ(seek_offsets(), (std::vector<std::uint32_t>{0, 256, 512}));
}

// The file has 300 bytes, so the second read at offset 256 gets 44 and the other 212 are set to
// zero. The position still moves on by a whole record.
TEST_F(RecordTest, AShortReadFillsWithZerosAndEndsTheFile) {
  open(std::string(256, 'x') + std::string(44, 'y'), 256);
  std::vector<unsigned char> record(256, 0xAA);
  record_read(run, 1, record);
  EXPECT_FALSE(at_end());
  record_read(run, 1, record);
  std::vector<unsigned char> expected(256, 0);
  std::fill_n(expected.begin(), 44, 'y');
  EXPECT_EQ(record, expected);
  EXPECT_TRUE(at_end());
  EXPECT_EQ(run.channels.open.at(1).record_position, 2);
}

TEST_F(RecordTest, AnEmptyFileGivesOneRecordOfZeros) {
  open("", 256);
  std::vector<unsigned char> record(256, 0xAA);
  EXPECT_FALSE(at_end());
  record_read(run, 1, record);
  EXPECT_EQ(record, std::vector<unsigned char>(256, 0));
  EXPECT_TRUE(at_end());
}

// The read that found nothing still moved the position to 1, so the write lands at offset 4 and
// leaves four zeros before it.
TEST_F(RecordTest, AWriteAfterAShortReadTurnsTheEndBack) {
  open("", 4);
  std::vector<unsigned char> record(4);
  record_read(run, 1, record);
  ASSERT_TRUE(at_end());
  record_write(run, 1, bytes("abcd"));
  EXPECT_FALSE(at_end());
  EXPECT_EQ(data(), std::string(4, '\0') + "abcd");
}

// The end depends on the bytes asked for, not on the record length. The first read wants 3 of the
// 4 bytes in its record and gets them all, so the end is not set, and the unread "d" is passed
// over.
TEST_F(RecordTest, AReadOfTheWholeSizeKeepsMoreData) {
  open("abcdef", 4);
  std::vector<unsigned char> part(3);
  record_read(run, 1, part);
  EXPECT_EQ(part, bytes("abc"));
  EXPECT_FALSE(at_end());
  record_read(run, 1, part);  // at offset 4: two bytes are left
  // The explicit size of 3 keeps the final zero, which a plain string literal would lose.
  EXPECT_EQ(part, bytes(std::string("ef\0", 3)));
  EXPECT_TRUE(at_end());
}

// One byte too many, 66 against 65, is refused before the file is touched: no seek is logged and
// the position stays at 0.
TEST_F(RecordTest, ASizeAboveTheRecordLengthIsABadRecordLength) {
  open("", 65);
  std::vector<unsigned char> record(66);
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), error_number::kBadRecordLength);
  EXPECT_EQ(error_of([&] { record_write(run, 1, record); }), error_number::kBadRecordLength);
  EXPECT_TRUE(seek_offsets().empty());
  EXPECT_EQ(run.channels.open.at(1).record_position, 0);
}

struct RecordNumberCase {
  const char* title;
  std::int16_t record_length;
  std::int32_t position;
  // Empty means that the read must succeed.
  std::optional<std::uint8_t> error;
};

class RecordNumberTest : public RecordFixture, public ::testing::TestWithParam<RecordNumberCase> {};

TEST_P(RecordNumberTest, TheByteOffsetAndTheNextPositionMustFit) {
  const RecordNumberCase& c = GetParam();
  open("", c.record_length);
  // The position is set directly, as reaching these values by reading would take millions of
  // calls. The file is empty, so a read that is allowed just gets no bytes, which is no error.
  run.channels.open.at(1).record_position = c.position;
  std::vector<unsigned char> record(1);
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), c.error);
}

// One position further, the offset is 4 294 995 059 - 65 536 x 0 beyond 32 bits and is refused.
// With a length of 1 the offset always fits, so the last two rows test the position alone:
// 2147483646 can still step to the largest 32-bit signed value, while 2147483647 has no next
// position.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordNumberTest,
    ::testing::Values(
        // 131076 x 32767 is 4 294 967 292, the last offset below 2 to the 32nd.
        RecordNumberCase{"last_offset_that_fits", 32767, 131076, std::nullopt},
        RecordNumberCase{"offset_beyond_32_bits", 32767, 131077, error_number::kBadRecordNumber},
        RecordNumberCase{"position_below_the_last", 1, 2147483646, std::nullopt},
        RecordNumberCase{"position_passing_the_last", 1, 2147483647,
                         error_number::kBadRecordNumber}),
    [](const auto& test) { return std::string(test.param.title); });

// The refused seek decides the error, and the transfer is not tried: neither a read nor a write
// reaches DOS.
TEST_F(RecordTest, ARefusedMoveIsABadRecordNumber) {
  open("abc", 3);
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kSeek) return Fault::dos_error(dos_error::kInvalidFunction);
    return std::nullopt;
  };
  std::vector<unsigned char> record(3);
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), error_number::kBadRecordNumber);
  EXPECT_EQ(error_of([&] { record_write(run, 1, record); }), error_number::kBadRecordNumber);
  EXPECT_EQ(dos.count(DosCallKind::kRead) + dos.count(DosCallKind::kWrite), 0u);
}

TEST_F(RecordTest, AChannelThatIsNotOpenIsABadNumber) {
  start();
  std::vector<unsigned char> record(1);
  for (const std::int16_t number : std::initializer_list<std::int16_t>{1, 0, 256}) {
    EXPECT_EQ(error_of([&] { record_read(run, number, record); }),
              error_number::kBadFileNameOrNumber);
    EXPECT_EQ(error_of([&] { record_write(run, number, record); }),
              error_number::kBadFileNameOrNumber);
    EXPECT_EQ(error_of([&] { end_of_file_test(run, number); }), error_number::kBadFileNameOrNumber);
  }
}

// Both channels are open, so the error is about the mode and not the number. G.DAT need not exist
// beforehand, since opening for output creates it.
TEST_F(RecordTest, OnlyARecordModeChannelTakesRecords) {
  dos.add_file("C:\\F.DAT", "abc");
  start();
  open_channel(run, "F.DAT", 1, kDefaultRecordLength, channel_mode::kSequentialInput);
  open_channel(run, "G.DAT", 2, kDefaultRecordLength, channel_mode::kOutput);
  std::vector<unsigned char> record(1);
  for (const std::int16_t number : std::initializer_list<std::int16_t>{1, 2}) {
    EXPECT_EQ(error_of([&] { record_read(run, number, record); }), error_number::kBadFileMode);
    EXPECT_EQ(error_of([&] { record_write(run, number, record); }), error_number::kBadFileMode);
  }
  // Nor is an output channel at an end or not.
  EXPECT_EQ(error_of([&] { end_of_file_test(run, 2); }), error_number::kBadFileMode);
}

// The fault is set only after the first record is on the disk. It then lets 10 of 65 bytes
// through, so the file ends with 75 bytes while the channel and its DOS handle are both gone.
TEST_F(RecordTest, AFullDiskClosesTheChannelAndKeepsWhatWasWritten) {
  open("", 65);
  record_write(run, 1, bytes(std::string(65, 'a')));
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kWrite) return Fault::short_write(10);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { record_write(run, 1, bytes(std::string(65, 'b'))); }),
            error_number::kDiskFull);
  EXPECT_EQ(data(), std::string(65, 'a') + std::string(10, 'b'));
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
  // The number is free again.
  dos.fault_hook = nullptr;
  // No expectation is needed here: an error raised by the open would itself fail the test.
  open_channel(run, "F.DAT", 1, 65, kRecord);
}

// The same short count that means a full disk on a file is a device error on a character device.
// The channel is closed in both cases.
TEST_F(RecordTest, AShortWriteToACharacterDeviceIsADeviceError) {
  start();
  open_channel(run, "NUL", 1, 65, kRecord);
  dos.fault_hook = [](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kWrite) return Fault::short_write(0);
    return std::nullopt;
  };
  EXPECT_EQ(error_of([&] { record_write(run, 1, bytes(std::string(65, 'b'))); }),
            error_number::kDeviceIoError);
  EXPECT_TRUE(run.channels.open.empty());
  EXPECT_EQ(dos.open_file_handles(), 0u);
}

struct TransferCase {
  const char* title;
  bool character_device;
  // The extended error code that the fault carries beside the plain access-denied code.
  std::uint16_t extended;
  DosVersion version;
  std::uint8_t error;
};

class TransferErrorTest : public RecordFixture, public ::testing::TestWithParam<TransferCase> {};

// DOS refuses each transfer with the same plain code, so the difference in the result comes from
// the extended code, the DOS version and the kind of channel.
TEST_P(TransferErrorTest, ARefusedReadOrWriteGivesItsError) {
  const TransferCase& c = GetParam();
  dos.add_file("C:\\F.DAT", "abcd");
  start(c.version);
  open_channel(run, c.character_device ? "NUL" : "F.DAT", 1, 4, kRecord);
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kRead || call.kind == DosCallKind::kWrite) {
      return Fault::dos_error(dos_error::kAccessDenied, c.extended);
    }
    return std::nullopt;
  };
  std::vector<unsigned char> record(4);
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), c.error);
  EXPECT_EQ(error_of([&] { record_write(run, 1, record); }), c.error);
  // A refusal is no short transfer: the channel stays open, where it was.
  EXPECT_EQ(run.channels.open.at(1).record_position, 0);
  // F.DAT is added for the device row too, so there is a file to compare in each case.
  EXPECT_EQ(data(), "abcd");
}

using dos_error::kLockViolation;
using dos_error::kSharingViolation;

// A sharing or lock violation gives "Permission denied" on DOS 3 and later. Under 2.10 the same
// sharing code has no effect and the result is the general access error. On a device the extended
// code does not matter: the row carries a sharing violation and still expects a device error.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferErrorTest,
    ::testing::Values(
        TransferCase{
            "file_sharing", false, kSharingViolation, {5, 0}, error_number::kPermissionDenied},
        TransferCase{"file_lock", false, kLockViolation, {3, 0}, error_number::kPermissionDenied},
        TransferCase{"file_other",
                     false,
                     dos_error::kAccessDenied,
                     {5, 0},
                     error_number::kPathFileAccessError},
        TransferCase{"file_sharing_dos2",
                     false,
                     kSharingViolation,
                     {2, 10},
                     error_number::kPathFileAccessError},
        TransferCase{"device", true, kSharingViolation, {5, 0}, error_number::kDeviceIoError}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
