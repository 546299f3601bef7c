/*
 * Checks how Linux errnos become DOS answers, passing them in as plain numbers so that no host
 * call has to fail. A table holds the general translation to its three results: the error, the
 * extended error and, for device trouble, a critical code. Locks and writes are checked apart
 * because they read some of the same errnos differently: EINVAL is access denied in the table but
 * no failure for a lock, and ENOSPC is an error there but a short count for a write.
 */
#include "platform/linux_dos/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "dos/dos.h"

namespace dirarad {
namespace {

struct ErrnoCase {
  const char* title;
  int host_errno;
  std::uint16_t error;
  // Equal to error in the plain rows, and different where DOS has more to tell: ENOSPC gives 5
  // with 82. For a critical error it holds the driver's code: 0x1F for EIO is 0x13 + 0x0C.
  std::uint16_t extended;
  std::optional<std::uint8_t> critical;
};

std::ostream& operator<<(std::ostream& out, const ErrnoCase& c) { return out << c.title; }

class ErrnoTableTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTableTest, GivesWhatDosWouldAnswer) {
  const ErrnoCase& c = GetParam();
  const DosFailure failure = dos_failure_of_errno(c.host_errno);
  EXPECT_EQ(failure.error, c.error);
  EXPECT_EQ(failure.extended, c.extended);
  EXPECT_EQ(failure.critical, c.critical);
}

// A critical error answers 83 once its handler returns, and 59h reports it
// as 13h plus the driver's code.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoTableTest,
    ::testing::Values(
        ErrnoCase{"ENOENT", ENOENT, 2, 2, std::nullopt},
        ErrnoCase{"ENOTDIR", ENOTDIR, 3, 3, std::nullopt},
        ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, 3, 3, std::nullopt},
        ErrnoCase{"ELOOP", ELOOP, 3, 3, std::nullopt},
        ErrnoCase{"EACCES", EACCES, 5, 5, std::nullopt},
        ErrnoCase{"EPERM", EPERM, 5, 5, std::nullopt},
        ErrnoCase{"EISDIR", EISDIR, 5, 5, std::nullopt},
        ErrnoCase{"EMFILE", EMFILE, 4, 4, std::nullopt},
        ErrnoCase{"ENFILE", ENFILE, 4, 4, std::nullopt},
        ErrnoCase{"ENOSPC_no_directory_entry", ENOSPC, 5, 82, std::nullopt},
        ErrnoCase{"EDQUOT_no_directory_entry", EDQUOT, 5, 82, std::nullopt},
        ErrnoCase{"ENOMEM", ENOMEM, 8, 8, std::nullopt},
        ErrnoCase{"EROFS_write_protected", EROFS, 83, 0x13, critical_code::kWriteProtected},
        ErrnoCase{"ENXIO_unknown_unit", ENXIO, 83, 0x14, critical_code::kUnknownUnit},
        ErrnoCase{"ENODEV_unknown_unit", ENODEV, 83, 0x14, critical_code::kUnknownUnit},
        ErrnoCase{"ENOMEDIUM_not_ready", ENOMEDIUM, 83, 0x15, critical_code::kDriveNotReady},
        ErrnoCase{"EMEDIUMTYPE_unknown_media", EMEDIUMTYPE, 83, 0x1A, critical_code::kUnknownMedia},
        ErrnoCase{"EIO_general_failure", EIO, 83, 0x1F, critical_code::kGeneralFailure},
        ErrnoCase{"EBADF_other", EBADF, 5, 5, std::nullopt},
        ErrnoCase{"ETXTBSY_other", ETXTBSY, 5, 5, std::nullopt},
        ErrnoCase{"EINVAL_other", EINVAL, 5, 5, std::nullopt}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(LockFailureTest, AHeldLockIsASharingViolationAndAHostWithoutLocksGoesOn) {
  const std::optional<DosFailure> held = dos_failure_of_lock(EWOULDBLOCK);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->error, dos_error::kAccessDenied);
  EXPECT_EQ(held->extended, dos_error::kSharingViolation);
  // No failure here means that the open goes on without a lock.
  for (const int e : {ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL}) {
    EXPECT_FALSE(dos_failure_of_lock(e)) << e;
  }
  // An errno outside that list is still a failure, so an empty answer is not the default.
  const std::optional<DosFailure> other = dos_failure_of_lock(EIO);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->critical, critical_code::kGeneralFailure);
}

// EROFS refuses a write too, but counts as a critical error and not as a full disk.
TEST(FullDiskTest, OnlyTheFullDiskErrnosStopAWriteShort) {
  for (const int e : {ENOSPC, EFBIG, EDQUOT}) EXPECT_TRUE(is_full_disk(e)) << e;
  for (const int e : {EIO, EACCES, EPIPE, EROFS}) EXPECT_FALSE(is_full_disk(e)) << e;
}

struct WriteCase {
  const char* title;
  // Bytes the host took of the 65 asked for, before host_errno stopped it; an errno of 0 means
  // that no error came.
  std::size_t taken;
  int host_errno;
  std::size_t count;                     // when no failure
  std::optional<std::uint16_t> failure;  // the DOS error
};

// EPIPE reports all 65 bytes as written though the host took 10, so the caller sees no short
// write. EIO after 20 bytes is a failure, and the 20 are not reported.
TEST(DosWriteTest, AStoppedHostWriteIsAShortWriteALostOneOrAFailure) {
  const WriteCase cases[] = {
      {"all_taken", 65, 0, 65, std::nullopt},
      {"fewer_without_an_error", 20, 0, 20, std::nullopt},
      {"full_disk", 20, ENOSPC, 20, std::nullopt},
      {"file_size_limit", 0, EFBIG, 0, std::nullopt},
      {"quota", 30, EDQUOT, 30, std::nullopt},
      {"nobody_reads_the_pipe", 10, EPIPE, 65, std::nullopt},
      {"input_output_error", 20, EIO, 0, dos_error::kFailOnCriticalError},
      {"access", 0, EACCES, 0, dos_error::kAccessDenied},
  };
  for (const WriteCase& c : cases) {
    const DosWrite write = dos_write_of(65, c.taken, c.host_errno);
    // Must hold before the branch below, which reads write.failure whenever the row expects one.
    ASSERT_EQ(write.failure.has_value(), c.failure.has_value()) << c.title;
    if (c.failure) {
      EXPECT_EQ(write.failure->error, *c.failure) << c.title;
    } else {
      EXPECT_EQ(write.count, c.count) << c.title;
    }
  }
}

}  // namespace
}  // namespace dirarad
