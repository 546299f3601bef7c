// The block transfers against a host whose calls fail: the gathered
// writes and the reads of a disk file, each with its pread or pwrite
// failed once or from then on. A large transfer that the host refuses is
// made again as the small ones it stands for, so only a failure that
// strikes those counts; the one that does is told as the errno makes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dos/bytes_of.h"
#include "platform/host/host_calls.h"
#include "platform/host/signals.h"
#include "platform/linux_dos/disk_reads.h"
#include "platform/linux_dos/write_gather.h"
#include "testing/host_faults.h"
#include "testing/owned_fd.h"
#include "testing/temp_dir.h"

namespace dirarad {
namespace {

using testing::HostFault;
using testing::HostFaults;
using testing::OwnedFd;
using testing::TempDir;

// Three gathered writes of one file, tagged 7, 8 and 9, standard output
// marked at 10, 20 and 30 bytes when each was made.
const std::vector<std::string> kWrites = {"first write ", "second write ", "third write"};
constexpr std::size_t kAllWritten = 36;
constexpr std::size_t kFirstWritten = 12;

// For as long as it lives, the files this process writes may grow no
// further than limit, and a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::optional<rlim_t> limit) {
    if (!limit) return;
    ::getrlimit(RLIMIT_FSIZE, &kept_);
    kept_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit most{*limit, kept_.rlim_max};
    active_ = ::setrlimit(RLIMIT_FSIZE, &most) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, kept_signal_);
  }

 private:
  rlimit kept_{};
  void (*kept_signal_)(int) = SIG_DFL;
  bool active_ = false;
};

struct GatherCase {
  const char* name;
  HostFault fault;
  std::optional<std::uint32_t> failed_tag;  // nothing: every write made
  DosResult result;                         // the failed write's
  std::optional<std::uint8_t> critical;
  std::uint16_t extended_error = 0;
  std::size_t bytes_in_file = kAllWritten;  // of kWrites, from the first
  std::optional<rlim_t> file_size_limit;    // the file may grow no further
};

std::ostream& operator<<(std::ostream& out, const GatherCase& c) { return out << c.name; }

class WriteGatherFaultTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(WriteGatherFaultTest, TheFirstWriteTheHostDoesNotTakeIsTheFailure) {
  const GatherCase& c = GetParam();
  const TempDir dir;
  const OwnedFd file(::open((dir / "VARO.TAG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_GE(file.get(), 0);
  WriteGather gather;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < kWrites.size(); ++i) {
    ASSERT_TRUE(gather.can_take(5, offset, kWrites[i].size()));
    WriteGather::Marks marks;
    marks.output.held = 10 * (i + 1);
    gather.take(5, file.get(), offset, bytes_of(kWrites[i]), static_cast<std::uint32_t>(7 + i),
                marks);
    offset += kWrites[i].size();
  }
  std::optional<WriteGather::Failure> failure;
  {
    const FileSizeLimit limit(c.file_size_limit);
    const HostFaults faults(c.fault);
    failure = gather.flush();
  }
  EXPECT_FALSE(gather.holds());
  std::string all;
  for (const std::string& write : kWrites) all += write;
  ASSERT_EQ(all.size(), kAllWritten);
  EXPECT_EQ(dir.read("VARO.TAG"), all.substr(0, c.bytes_in_file));
  ASSERT_EQ(failure.has_value(), c.failed_tag.has_value());
  // Until the failure is handed back (standard output cut at its marks),
  // a signal's handler shows no more than the failed write's own text.
  EXPECT_EQ(gather.flush_on_signal(),
            failure ? std::optional(failure->marks.output.held) : std::nullopt);
  gather.failure_handed_back();
  EXPECT_EQ(gather.flush_on_signal(), std::nullopt);
  if (!failure) return;
  EXPECT_EQ(failure->failure.handle, 5);
  EXPECT_EQ(failure->failure.tag, *c.failed_tag);
  EXPECT_EQ(failure->marks.output.held, 10 * (*c.failed_tag - 6));
  EXPECT_EQ(failure->failure.result.value, c.result.value);
  EXPECT_EQ(failure->failure.result.error, c.result.error);
  ASSERT_EQ(failure->failure.critical.has_value(), c.critical.has_value());
  if (c.critical) {
    EXPECT_EQ(failure->failure.critical->code, *c.critical);
    EXPECT_FALSE(failure->failure.critical->on_character_device);
  }
  EXPECT_EQ(failure->extended_error, c.extended_error);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteGatherFaultTest,
    ::testing::Values(
        GatherCase{"NoFault", {}, std::nullopt, {}, std::nullopt, 0, kAllWritten, std::nullopt},
        // The gathered write refused once: the writes made one by one go in.
        GatherCase{"OnceEIO",
                   {1, EIO, false},
                   std::nullopt,
                   {},
                   std::nullopt,
                   0,
                   kAllWritten,
                   std::nullopt},
        GatherCase{"OnceENOMEM",
                   {1, ENOMEM, false},
                   std::nullopt,
                   {},
                   std::nullopt,
                   0,
                   kAllWritten,
                   std::nullopt},
        GatherCase{"OnceENOSPC",
                   {1, ENOSPC, false},
                   std::nullopt,
                   {},
                   std::nullopt,
                   0,
                   kAllWritten,
                   std::nullopt},
        // Refused from then on: the first write fails, and nothing is in
        // the file.
        GatherCase{"AlwaysEIO",
                   {1, EIO, true},
                   7,
                   {0, dos_error::kFailOnCriticalError},
                   critical_code::kGeneralFailure,
                   0x13 + critical_code::kGeneralFailure,
                   0,
                   std::nullopt},
        GatherCase{"AlwaysEROFS",
                   {1, EROFS, true},
                   7,
                   {0, dos_error::kFailOnCriticalError},
                   critical_code::kWriteProtected,
                   0x13 + critical_code::kWriteProtected,
                   0,
                   std::nullopt},
        GatherCase{"AlwaysEACCES",
                   {1, EACCES, true},
                   7,
                   {0, dos_error::kAccessDenied},
                   std::nullopt,
                   dos_error::kAccessDenied,
                   0,
                   std::nullopt},
        // A full disk is a write of fewer bytes than asked, with no error.
        GatherCase{"AlwaysENOSPC", {1, ENOSPC, true}, 7, {0, 0}, std::nullopt, 0, 0, std::nullopt},
        GatherCase{"AlwaysEFBIG", {1, EFBIG, true}, 7, {0, 0}, std::nullopt, 0, 0, std::nullopt},
        GatherCase{"AlwaysEDQUOT", {1, EDQUOT, true}, 7, {0, 0}, std::nullopt, 0, 0, std::nullopt},
        // The gathered write taken in part: the write that the host cut
        // short is the failure, with the part of it that fitted.
        GatherCase{"FullInTheSecondWrite",
                   {},
                   8,
                   {5, 0},
                   std::nullopt,
                   0,
                   kFirstWritten + 5,
                   kFirstWritten + 5},
        GatherCase{"FullAtTheEndOfTheFirstWrite",
                   {},
                   8,
                   {0, 0},
                   std::nullopt,
                   0,
                   kFirstWritten,
                   kFirstWritten}),
    [](const auto& test) { return std::string(test.param.name); });

// The host for a gathered write cut short by a full disk: every pwrite
// stops at kFullAt, and the first write made again after it (the writes'
// retry one by one) has SIGTERM raised just before it.
constexpr std::size_t kFullAt = kFirstWritten + 5;
int pwrites_made = 0;

ssize_t pwrite_to_a_full_disk(int fd, const void* from, size_t size, off_t offset) {
  if (++pwrites_made == 3) ::raise(SIGTERM);
  const auto at = static_cast<std::size_t>(offset);
  if (at >= kFullAt) {
    errno = ENOSPC;
    return -1;
  }
  return library_calls().pwrite(fd, from, std::min(size, kFullAt - at), offset);
}

// A handler that wrote the held bytes again while the writes are made one
// by one would put the writes after the one that failed into the file,
// where one write at a time would have stopped.
TEST(WriteGatherSignalTest, ASignalDuringTheRetryWritesNoHeldByteAgain) {
  const TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open((dir / "VARO.TAG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    WriteGather gather;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < kWrites.size(); ++i) {
      gather.take(5, fd, offset, bytes_of(kWrites[i]), static_cast<std::uint32_t>(7 + i), {});
      offset += kWrites[i].size();
    }
    install_signal_exits();
    note_held_writes([](void* held) { static_cast<WriteGather*>(held)->flush_on_signal(); },
                     &gather);
    HostCalls calls = library_calls();
    calls.pwrite = pwrite_to_a_full_disk;
    const HostCallsInPlace in_place(calls);
    gather.flush();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not ended by its signal: status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(dir.read("VARO.TAG"), (kWrites[0] + kWrites[1]).substr(0, kFullAt));
}

// A file of two blocks and a little more, each byte telling its place.
std::string two_blocks_and_more() {
  std::string bytes(2 * DiskReads::kCapacity + 100, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

struct ReadCase {
  const char* name;
  HostFault fault;
  std::uint64_t offset;
  std::size_t size;
  ssize_t answer;  // the count read, or -1
  int error = 0;   // errno after -1
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

class DiskReadsFaultTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DiskReadsFaultTest, AReadComesWholeOrFailsAsTheHostFailed) {
  const ReadCase& c = GetParam();
  const TempDir dir;
  const std::string content = two_blocks_and_more();
  dir.write("TAGS.TXT", content);
  const OwnedFd file(::open((dir / "TAGS.TXT").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  DiskReads reads;
  std::vector<unsigned char> into(c.size);
  ssize_t answer = 0;
  int error = 0;
  {
    const HostFaults faults(c.fault);
    answer = reads.read(file.get(), c.offset, into);
    error = errno;
  }
  ASSERT_EQ(answer, c.answer);
  if (answer < 0) {
    EXPECT_EQ(error, c.error);
    return;
  }
  const std::string got(into.begin(), into.begin() + answer);
  EXPECT_TRUE(got == content.substr(static_cast<std::size_t>(c.offset), got.size()));
  // What was read ahead serves the next read without a host call; after a
  // refused block, the next read asks the host again.
  const HostFaults every_read_fails({1, EIO, true});
  std::vector<unsigned char> next(1);
  const std::size_t after = static_cast<std::size_t>(c.offset) + static_cast<std::size_t>(answer);
  const ssize_t next_answer = reads.read(file.get(), after, next);
  if (c.fault.at == 0 && after % DiskReads::kCapacity != 0 && after < content.size()) {
    ASSERT_EQ(next_answer, 1);
    EXPECT_EQ(static_cast<char>(next[0]), content[after]);
    EXPECT_EQ(every_read_fails.calls(), 0u);
  } else if (c.fault.at != 0) {
    EXPECT_EQ(next_answer, -1);
  }
}

constexpr std::size_t kBlock = DiskReads::kCapacity;

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskReadsFaultTest,
    ::testing::Values(ReadCase{"NoFault", {}, 0, 512, 512},
                      ReadCase{"MoreThanABlock", {}, 0, kBlock + 10, kBlock + 10},
                      ReadCase{"PastTheEnd", {}, 2 * kBlock + 50, 512, 50},
                      ReadCase{"AtTheEnd", {}, 2 * kBlock + 100, 512, 0},
                      // The block refused once: the read alone is made, and comes.
                      ReadCase{"OnceEIO", {1, EIO, false}, 0, 512, 512},
                      ReadCase{"OnceENOMEM", {1, ENOMEM, false}, 100, 512, 512},
                      // Refused from then on: the read fails as the host did.
                      ReadCase{"AlwaysEIO", {1, EIO, true}, 0, 512, -1, EIO},
                      ReadCase{"AlwaysEACCES", {1, EACCES, true}, 0, 512, -1, EACCES},
                      // The second block refused from then on: the bytes of the first
                      // come, and the failure waits for the next read.
                      ReadCase{"SecondBlockAlwaysEIO", {2, EIO, true}, 0, kBlock + 10, kBlock}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace dirarad
