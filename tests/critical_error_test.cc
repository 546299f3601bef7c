/*
 * Makes a DOS read fail with a critical error and checks which run-time error the program gets
 * from it. Each row sets the driver's code, the kind of device, the extended error and the DOS
 * version. The test opens a record channel, puts a fault hook in place and reads one record;
 * besides the error it counts the disk resets and the questions for the extended error.
 */
#include "services/critical_error.h"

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

struct CriticalCase {
  const char* title;
  std::uint8_t code;
  // Part of the choice, not just a detail: kDriveNotReady gives kDiskNotReady on a disk but
  // kDeviceTimeout on a character device.
  bool on_character_device;
  // What DOS would give as the extended error, 0 for none. It has no effect under DOS 2, where it
  // is not asked for.
  std::uint16_t extended;
  DosVersion version;
  std::uint8_t error;
  // Set in the write-protected rows only, under DOS 5 and DOS 2 alike. A kPermissionDenied that
  // comes from a sharing or lock violation expects no reset.
  bool disk_reset = false;
};

// The channel is a disk file in every row. A character device exists only in what the fault tells
// the handler, which is enough to select the device's error.
class CriticalErrorTest : public FakeRun, public ::testing::TestWithParam<CriticalCase> {};

// The critical error strikes inside the DOS read of a record read: the
// installed handler ends the read with the table's run-time error.
TEST_P(CriticalErrorTest, TheReadFailsWithTheTablesError) {
  const CriticalCase& c = GetParam();
  // Four bytes make one whole record of length 4, so without the fault the read would have its
  // full record and nothing else could explain an error.
  dos.add_file("C:\\F.DAT", "abcd");
  start(c.version);
  open_channel(run, "F.DAT", 1, 4, channel_mode::kRecord);
  // Set once the channel is open, and it strikes reads only, so the error checked below comes from
  // record_read and not from the open.
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == DosCallKind::kRead) {
      return Fault::critical_error(c.code, c.on_character_device, c.extended);
    }
    return std::nullopt;
  };
  std::vector<unsigned char> record(4);
  EXPECT_EQ(error_of([&] { record_read(run, 1, record); }), c.error);
  EXPECT_EQ(dos.count(DosCallKind::kDiskReset), c.disk_reset ? 1u : 0u);
  // From major version 3 on the handler asks exactly once, even where the answer is 0; below that
  // it must not ask at all.
  EXPECT_EQ(dos.count(DosCallKind::kExtendedError), c.version.major >= 3 ? 1u : 0u);
}

// The two versions lie on either side of major version 3, where the extended error becomes
// available.
constexpr DosVersion kDos5{5, 0};
constexpr DosVersion kDos2{2, 10};
// Names for the on_character_device column, so that a row does not show a bare true or false.
constexpr bool kDisk = false;
constexpr bool kCharacter = true;

// The order of the decisions shows best in one pair of rows. A disk drive that is not ready, with
// a sharing violation as extended error, gives kPermissionDenied under DOS 5; the same input under
// DOS 2 gives kDiskNotReady, because the violation is never seen there. Unknown media and not
// ready depend on the kind of device as well as on the code.
INSTANTIATE_TEST_SUITE_P(
    Table, CriticalErrorTest,
    ::testing::Values(
        CriticalCase{"write_protected", critical_code::kWriteProtected, kDisk, 0, kDos5,
                     error_number::kPermissionDenied, true},
        CriticalCase{"unknown_unit", critical_code::kUnknownUnit, kDisk, 0, kDos5,
                     error_number::kDeviceUnavailable},
        CriticalCase{"out_of_paper", critical_code::kOutOfPaper, kCharacter, 0, kDos5,
                     error_number::kOutOfPaper},
        CriticalCase{"write_fault", critical_code::kWriteFault, kCharacter, 0, kDos5,
                     error_number::kDeviceFault},
        CriticalCase{"disk_not_ready", critical_code::kDriveNotReady, kDisk, 0, kDos5,
                     error_number::kDiskNotReady},
        CriticalCase{"device_not_ready", critical_code::kDriveNotReady, kCharacter, 0, kDos5,
                     error_number::kDeviceTimeout},
        CriticalCase{"disk_unknown_media", critical_code::kUnknownMedia, kDisk, 0, kDos5,
                     error_number::kDiskMediaError},
        CriticalCase{"device_unknown_media", critical_code::kUnknownMedia, kCharacter, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"unknown_command", critical_code::kUnknownCommand, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"crc_error", critical_code::kCrcError, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"seek_error", critical_code::kSeekError, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"sector_not_found", critical_code::kSectorNotFound, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"read_fault", critical_code::kReadFault, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        CriticalCase{"general_failure", critical_code::kGeneralFailure, kDisk, 0, kDos5,
                     error_number::kDeviceIoError},
        // A sharing or lock violation as the extended error comes before
        // every row.
        CriticalCase{"not_ready_in_sharing", critical_code::kDriveNotReady, kDisk,
                     dos_error::kSharingViolation, kDos5, error_number::kPermissionDenied},
        CriticalCase{"paper_in_lock", critical_code::kOutOfPaper, kCharacter,
                     dos_error::kLockViolation, kDos5, error_number::kPermissionDenied},
        CriticalCase{"failure_in_sharing", critical_code::kGeneralFailure, kDisk,
                     dos_error::kSharingViolation, kDos5, error_number::kPermissionDenied},
        // Without extended errors only the driver's code counts.
        CriticalCase{"not_ready_dos2", critical_code::kDriveNotReady, kDisk,
                     dos_error::kSharingViolation, kDos2, error_number::kDiskNotReady},
        CriticalCase{"write_protected_dos2", critical_code::kWriteProtected, kDisk, 0, kDos2,
                     error_number::kPermissionDenied, true}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
