// The robust forms of the host's calls: what a signal interrupted is made
// again, save a close, which has given its fd up; a transfer that would
// block waits for its fd and is made again; a whole transfer is continued
// after a short one.
#include "platform/host/host_io.h"
#include "dos/bytes_of.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "testing/host_faults.h"
#include "testing/temp_dir.h"

namespace dirarad {
namespace {

using testing::HostCall;
using testing::HostFault;
using testing::HostFaults;

TEST(HostIo, ACallThatASignalInterruptedIsMadeAgain) {
  testing::TempDir dir;
  dir.write("f", "abc");
  const int fd = host::open((dir / "f").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat status {};
  {
    HostFaults faults(HostFault{1, EINTR});
    EXPECT_EQ(host::fstat(fd, &status), 0);
    EXPECT_EQ(faults.calls(), 2u);
  }
  EXPECT_EQ(status.st_size, 3);
  // A close gives its fd up even when a signal interrupts it: made again,
  // it would close whatever took the number meanwhile.
  {
    HostFaults faults(HostFault{1, EINTR});
    EXPECT_EQ(host::close(fd), 0);
    EXPECT_EQ(faults.calls(), 1u);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// An fd left non-blocking: the read that would block waits until the
// fd is ready, and the write the same; the whole transfer goes on after
// each part.
TEST(HostIo, ATransferThatWouldBlockWaitsForItsFd) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    HostFaults faults(HostFault{1, EAGAIN});
    const host::Transfer written = host::write_all(fds[1], bytes_of("abcdef"));
    EXPECT_EQ(written.count, 6u);
    EXPECT_EQ(written.error, 0);
    ASSERT_EQ(faults.struck().size(), 1u);
    EXPECT_EQ(faults.struck()[0].call, HostCall::write);
  }
  unsigned char into[6] = {};
  int waits = 0;
  {
    HostFaults faults(HostFault{1, EAGAIN});
    EXPECT_EQ(host::read_some(fds[0], into, [&] { ++waits; }), 6);
  }
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(std::string(into, into + 6), "abcdef");
  ::close(fds[0]);
  ::close(fds[1]);
}

// The end of the input or a full disk stops a whole transfer short
// without an error; a failure stops it with its errno.
TEST(HostIo, AWholeTransferTellsWhatStoppedIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  ::close(fds[1]);
  unsigned char into[8] = {};
  const host::Transfer read = host::read_all(fds[0], into);
  EXPECT_EQ(read.count, 3u);
  EXPECT_EQ(read.error, 0);
  const int full = host::open("/dev/full", O_WRONLY, 0);
  ASSERT_GE(full, 0);
  const host::Transfer written = host::write_all(full, bytes_of("abc"));
  EXPECT_EQ(written.count, 0u);
  EXPECT_EQ(written.error, ENOSPC);
  host::close(full);
  ::close(fds[0]);
}

}  // namespace
}  // namespace dirarad
