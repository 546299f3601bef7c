/*
 * Runs HostFiles, the layer that answers DOS file calls, against real files, FIFOs, terminals and
 * device nodes. A test makes host entries in a temporary directory, names them in DOS form, gets a
 * handle from open or create, and passes that handle to the read, write, seek and information
 * calls. Results are checked on both sides: the DOS error and the extended error on one, the host
 * file's bytes, locks and fds on the other. The base fixture ties the layer to a pipe as standard
 * output and records critical errors. Further fixtures add writer threads for FIFOs and put
 * another host open in place, to change a file at the moment it is opened.
 */
#include "platform/linux_dos/host_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dos/bytes_of.h"
#include "platform/host/host_calls.h"
#include "platform/linux_dos/host_devices.h"
#include "platform/terminal/host_output.h"
#include "testing/process.h"
#include "testing/pseudo_terminal.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::dos_name_of;
using testing::TempDir;

// The listing holds an fd of its own while it is read, and that one is counted too. The figure is
// therefore of use only when compared with another from this function.
std::size_t open_fds() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The host file layer with its standard output on a pipe and every
// critical error it meets kept.
class HostFilesTest : public ::testing::Test {
 protected:
  // The order matters: HostOutput needs the pipe's write end, and HostFiles is given the
  // HostOutput. The handler only records the error and returns, which the layer takes as the
  // answer to fail the call.
  HostFilesTest() {
    // GoogleTest's fatal assertions cannot be used in a constructor, and no test could go on
    // without the pipe.
    if (pipe(output_pipe_) != 0) std::abort();
    // What reached the standard output is read without waiting for more.
    fcntl(output_pipe_[0], F_SETFL, O_NONBLOCK);
    output_ = std::make_unique<HostOutput>(output_pipe_[1]);
    files_ = std::make_unique<HostFiles>(
        *output_, [this](const CriticalError& error) { criticals.push_back(error); });
  }
  // Taken down in the reverse order: the files go before the output they were given, and the
  // output before the pipe it was made on. The temporary directory, a member, is removed only
  // after this body has run.
  ~HostFilesTest() override {
    files_.reset();
    output_.reset();
    ::close(output_pipe_[0]);
    ::close(output_pipe_[1]);
  }

  // Not to be called after reset_files(), which leaves the pointer null.
  HostFiles& files() { return *files_; }
  // The end of the run: every host file it opened closed.
  void reset_files() { files_.reset(); }

  // Flushes first, so that bytes still held in HostOutput are seen as well. The bytes are taken
  // from the pipe: a second call gives only what came since.
  std::string standard_output() {
    output_->flush();
    // One read of at most 256 bytes, enough for the short texts here. An empty pipe makes the read
    // fail instead of wait, and the result is then an empty string.
    std::string text(256, '\0');
    const ssize_t n = ::read(output_pipe_[0], text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  }

  // A failed open is reported but does not end the test, since a function that returns a value
  // cannot use ASSERT; the caller goes on with whatever value came back.
  std::uint16_t open_ok(const std::string& name, std::uint8_t access_code) {
    const DosResult opened = files().open(name, access_code);
    EXPECT_TRUE(opened.ok()) << name << ": error " << opened.error;
    return opened.value;
  }

  // The text is cut to the count the layer reports, so a short read shows as a shorter string and
  // the end of the data as an empty one.
  std::string read_text(std::uint16_t handle, std::size_t count) {
    std::string text(count, '\0');
    const DosResult result =
        files().read(handle, {reinterpret_cast<unsigned char*>(text.data()), text.size()});
    EXPECT_TRUE(result.ok()) << result.error;
    text.resize(result.value);
    return text;
  }

  TempDir dir;
  // In the order they were met. Tests check the size before they look at the first one.
  std::vector<CriticalError> criticals;

 private:
  // [0] is the end the test reads, [1] the end HostOutput writes to.
  int output_pipe_[2] = {-1, -1};
  std::unique_ptr<HostOutput> output_;
  std::unique_ptr<HostFiles> files_;
};

struct InformationCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* title;
  std::string name;  // under the temporary directory when it holds no ":"
  // The expected information word. In the table 0x80 is set for the devices and clear for the file
  // and the FIFO, whose 0x02 is the number current_drive() gives for drive C.
  std::uint16_t info;
};

std::ostream& operator<<(std::ostream& out, const InformationCase& c) { return out << c.title; }

class DeviceInformationTest : public HostFilesTest,
                              public ::testing::WithParamInterface<InformationCase> {};

// The directory holds "data.txt" and "fifo", while the table asks for DATA.TXT and FIFO, so the
// lookup must ignore case. The FIFO has no process at its other end: an open that waited for one
// would hang here.
TEST_P(DeviceInformationTest, TellsFilesFromDevices) {
  const InformationCase& c = GetParam();
  dir.write("data.txt", "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // NUL, CON and AUX get the directory put in front of them, which checks that a device name is
  // still a device behind a path.
  const std::string name =
      c.name.find(':') == std::string::npos ? dos_name_of(dir.path()) + "\\" + c.name : c.name;
  const std::uint16_t handle = open_ok(name, access::kReadWrite);
  const DosResult info = files().device_information(handle);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value, c.info);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceInformationTest,
    ::testing::Values(InformationCase{"file_on_drive_c", "DATA.TXT", 0x02},
                      InformationCase{"pipe_is_a_file", "FIFO", 0x02},
                      InformationCase{"nul", "NUL", 0x84},
                      InformationCase{"host_null_device", "C:\\DEV\\NULL", 0x84},
                      InformationCase{"con", "CON", 0x83}, InformationCase{"aux", "AUX", 0x80},
                      InformationCase{"com1", "C:\\COM1", 0x80},
                      InformationCase{"other_host_device", "C:\\DEV\\FULL", 0x80}),
    [](const auto& test) { return std::string(test.param.title); });

// Neither handle is opened first: both must be there from the start. A write reports its 4 bytes
// as taken, and a read gives none.
TEST_F(HostFilesTest, AuxAndPrnAreHandlesThreeAndFour) {
  for (const std::uint16_t handle : {std::uint16_t{3}, std::uint16_t{4}}) {
    EXPECT_EQ(files().device_information(handle).value, 0x80);
    EXPECT_EQ(files().write(handle, bytes_of("lost")).value, 4);
    EXPECT_EQ(read_text(handle, 10), "");
  }
}

// The lowest free handle is given out: 5, then 6, then 5 again once it has been closed. Handle 9
// was never opened, so closing it is an error.
TEST_F(HostFilesTest, NamesGetHandlesFromFiveOn) {
  const std::string nul = "C:\\NUL";
  EXPECT_EQ(open_ok(nul, access::kRead), 5);
  EXPECT_EQ(open_ok(nul, access::kRead), 6);
  EXPECT_TRUE(files().close(5).ok());
  EXPECT_EQ(open_ok(nul, access::kRead), 5);
  EXPECT_EQ(files().close(9).error, dos_error::kInvalidHandle);
}

// For a file the call is refused. For NUL the word set, 0x84 | 0x20 = 0xA4, must be read back
// unchanged.
TEST_F(HostFilesTest, RawModeIsForDevicesOnly) {
  dir.write("data.txt", "x");
  const std::uint16_t file = open_ok(dos_name_of(dir / "data.txt"), access::kRead);
  EXPECT_EQ(files().set_device_information(file, 0x20 | 0x02).error, dos_error::kInvalidFunction);
  EXPECT_EQ(files().extended_error(), dos_error::kInvalidFunction);
  const std::uint16_t nul = open_ok("C:\\NUL", access::kRead);
  EXPECT_TRUE(files().set_device_information(nul, 0x84 | 0x20).ok());
  EXPECT_EQ(files().device_information(nul).value, 0x84 | 0x20);
  EXPECT_EQ(files().handle_is_remote(nul).value, 0);
}

// Both handles write through the one HostOutput, so the two texts arrive in the order written, as
// "one con".
TEST_F(HostFilesTest, HandleOneAndConWriteThroughTheStandardOutput) {
  EXPECT_EQ(files().write(1, bytes_of("one ")).value, 4);
  const std::uint16_t con = open_ok(dos_name_of(dir.path()) + "\\CON", access::kWrite);
  EXPECT_EQ(files().write(con, bytes_of("con")).value, 3);
  EXPECT_EQ(standard_output(), "one con");
}

TEST_F(HostFilesTest, AuxPrnAndThePortsTakeEveryByteAndGiveNoData) {
  for (const char* name : {"C:\\AUX", "C:\\PRN.TXT", "C:\\COM2", "C:\\LPT2"}) {
    // Where the host has this printer, the port is a real device: the test must not print on it,
    // and its bytes would not be lost.
    if (std::string_view(name) == "C:\\LPT2" && printer_port(2) != 0) continue;
    const std::uint16_t handle = open_ok(name, access::kReadWrite);
    EXPECT_EQ(files().write(handle, bytes_of("lost")).value, 4) << name;
    EXPECT_EQ(read_text(handle, 10), "") << name;
  }
  // What the ports swallowed must not turn up on the standard output instead.
  EXPECT_EQ(standard_output(), "");
}

// Printers count from 1 and host devices from 0, so printer 1 is /dev/lp0. The expectation is
// worked out from the host at hand, so the test holds with or without printers.
TEST_F(HostFilesTest, APrinterIsInstalledWhenItsHostDeviceCanBeWritten) {
  for (int printer = 1; printer <= 3; ++printer) {
    const std::string device = "/dev/lp" + std::to_string(printer - 1);
    struct stat status {};
    const bool there = stat(device.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
                       ::access(device.c_str(), W_OK) == 0;
    EXPECT_EQ(printer_port(printer) != 0, there) << device;
  }
  // 0 and 4 lie just outside the range of 1 to 3 and have no port.
  EXPECT_EQ(printer_port(0), 0);
  EXPECT_EQ(printer_port(4), 0);
}

// Reading is refused as well as writing, though the host itself lets a directory be opened for
// reading.
TEST_F(HostFilesTest, ADirectoryIsRefusedForAccess) {
  fs::create_directory(dir / "sub");
  for (const std::uint8_t access_code : {access::kRead, access::kWrite, access::kReadWrite}) {
    EXPECT_EQ(files().open(dos_name_of(dir / "sub"), access_code).error, dos_error::kAccessDenied);
    EXPECT_EQ(files().extended_error(), dos_error::kAccessDenied);
  }
  EXPECT_EQ(files().create(dos_name_of(dir / "sub"), 0).error, dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, OpenNeitherCreatesNorCuts) {
  dir.write("data.txt", "abcdef");
  EXPECT_EQ(files().open(dos_name_of(dir / "missing.txt"), access::kReadWrite).error,
            dos_error::kFileNotFound);
  EXPECT_EQ(files().extended_error(), dos_error::kFileNotFound);
  // A file made by mistake could have either spelling, so both are looked for.
  EXPECT_FALSE(dir.exists("missing.txt"));
  EXPECT_FALSE(dir.exists("MISSING.TXT"));
  open_ok(dos_name_of(dir / "data.txt"), access::kWrite);
  EXPECT_EQ(dir.read("data.txt"), "abcdef");
}

// Two handles on one file, each with one access: the refusal depends on the handle used, not on
// the file.
TEST_F(HostFilesTest, AHandleKeepsToItsAccess) {
  dir.write("data.txt", "abc");
  const std::string name = dos_name_of(dir / "data.txt");
  const std::uint16_t reading = open_ok(name, access::kRead);
  EXPECT_EQ(files().write(reading, bytes_of("x")).error, dos_error::kAccessDenied);
  const std::uint16_t writing = open_ok(name, access::kWrite);
  unsigned char byte = 0;
  EXPECT_EQ(files().read(writing, {&byte, 1}).error, dos_error::kAccessDenied);
  EXPECT_EQ(files().extended_error(), dos_error::kAccessDenied);
  EXPECT_EQ(files().open(name, 3).error, 12);  // no such access code
}

TEST_F(HostFilesTest, ReadWaitsForTheWholeCountOnAPipe) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, because Linux then does not wait for a reader. It also keeps a
  // write end open, so the read below cannot end early at the end of the data.
  const int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kRead);
  ASSERT_EQ(::write(writer, "abcd", 4), 4);
  // The rest comes only once the first part has been taken, so the read
  // must go back to the host for it.
  std::thread rest([writer] {
    // Starts above 0 so that the loop asks at least once. FIONREAD then tells how many bytes are
    // still in the pipe.
    int waiting = 1;
    while (ioctl(writer, FIONREAD, &waiting) == 0 && waiting > 0) std::this_thread::yield();
    EXPECT_EQ(::write(writer, "efghij", 6), 6);
  });
  // The read first gets "abcd"; that empties the pipe, the thread sends 6 more bytes, and 4 + 6
  // make up the 10 asked for.
  EXPECT_EQ(read_text(handle, 10), "abcdefghij");
  // The thread uses the writer's fd, so it must be done before that fd is closed.
  rest.join();
  ::close(writer);
}

TEST_F(HostFilesTest, ReadStopsAtTheEndOfThePipe) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR);
  // Opened before the writer closes: a FIFO that nobody holds open loses the bytes in it.
  const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kRead);
  ASSERT_EQ(::write(writer, "abcd", 4), 4);
  ::close(writer);
  // With no writer left, the read gives the 4 bytes there are instead of waiting for 10. The next
  // one gives none, without an error.
  EXPECT_EQ(read_text(handle, 10), "abcd");
  EXPECT_EQ(read_text(handle, 10), "");
}

TEST_F(HostFilesTest, AWriteOfNoBytesCutsTheFileAtItsPosition) {
  dir.write("data.txt", "abcdefgh");
  const std::uint16_t handle = open_ok(dos_name_of(dir / "data.txt"), access::kReadWrite);
  ASSERT_TRUE(files().seek(handle, 3).ok());
  // At position 3 the empty write keeps "abc" and drops "defgh". It reports 0 bytes and no error.
  EXPECT_EQ(files().write(handle, {}).value, 0);
  EXPECT_EQ(dir.read("data.txt"), "abc");
}

// The host refuses a seek on a FIFO with ESPIPE; the layer must report success all the same. An
// empty write on a device must succeed too, though there is nothing to cut.
TEST_F(HostFilesTest, ADeviceOrPipeIgnoresThePositionAndTheCut) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {std::string("C:\\NUL"), std::string("CON")}) {
    const std::uint16_t handle = open_ok(name, access::kReadWrite);
    EXPECT_TRUE(files().seek(handle, 65).ok()) << name;
    EXPECT_TRUE(files().write(handle, {}).ok()) << name;
  }
  const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kRead);
  EXPECT_TRUE(files().seek(handle, 65).ok());
}

// A FIFO by its name: no open waits, and the run never holds a write end of
// what it reads.
class HostFifoTest : public HostFilesTest {
 protected:
  // Runs before the base class closes the files, so a writer still blocked in its open has its
  // reader. A std::thread destroyed without a join would end the process.
  ~HostFifoTest() override {
    for (std::thread& writer : writers_) writer.join();
  }

  fs::path make_fifo(const std::string& name) {
    const fs::path path = dir / name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  // A writer that sends bytes and closes, on a thread of its own, once the
  // test has its reader.
  void send_later(const fs::path& fifo, std::string bytes) {
    // The path and the bytes are captured by copy, since the thread runs on after this call has
    // returned.
    writers_.emplace_back([fifo, bytes] {
      // Blocks until the FIFO has a reader.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      // With no bytes the writer only opens and closes, which gives the reader an end of data at
      // once.
      if (!bytes.empty()) {
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      }
      ::close(fd);
    });
  }

 private:
  std::vector<std::thread> writers_;
};

// The access asked for is cut down to reading, so a write is refused as on a read-only handle.
TEST_F(HostFifoTest, InTheReadWriteAccessItIsOpenedForReadingOnly) {
  const fs::path fifo = make_fifo("fifo");
  const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kReadWrite);
  EXPECT_EQ(files().write(handle, bytes_of("x")).error, dos_error::kAccessDenied);
  send_later(fifo, "abc");
  // With a write end of its own the reader would wait here for ever.
  EXPECT_EQ(read_text(handle, 10), "abc");
  // The writer has gone, so this is the end of the data; the read must not wait for another
  // writer.
  EXPECT_EQ(read_text(handle, 10), "");
}

// A host read on a FIFO that has no writer yet gives 0 bytes at once, which looks like the end of
// the data. The layer has to wait for the writer first. The empty case checks that a writer which
// sends nothing ends that wait.
TEST_F(HostFifoTest, TheFirstReadWaitsForAWriterAsABlockingOpenWould) {
  for (const std::string bytes : {"tagline", ""}) {
    // The length makes the names differ, "fifo7" and "fifo0", as both are made in one directory.
    const fs::path fifo = make_fifo("fifo" + std::to_string(bytes.size()));
    const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kRead);
    send_later(fifo, bytes);
    EXPECT_EQ(read_text(handle, 10), bytes);
  }
}

TEST_F(HostFifoTest, AnOpenForWritingWithoutAReaderIsAUnitNotRecognised) {
  const fs::path fifo = make_fifo("fifo");
  // Must come back at once. The call reports the failed critical error, and the recorded one tells
  // the cause.
  const DosResult refused = files().open(dos_name_of(fifo), access::kWrite);
  EXPECT_EQ(refused.error, dos_error::kFailOnCriticalError);
  ASSERT_EQ(criticals.size(), 1u);
  EXPECT_EQ(criticals[0].code, critical_code::kUnknownUnit);
  // With a reader, the writes reach it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::uint16_t handle = open_ok(dos_name_of(fifo), access::kWrite);
  EXPECT_EQ(files().write(handle, bytes_of("abc")).value, 3);
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  ::close(reader);
}

// A file that another program swaps for a FIFO without a writer between
// the open's look at the name and the host's open. The host's open, in
// place for the test, makes the swap at the first open of the file; an
// open made then that the host would keep waiting (a FIFO's reader or
// writer that does not say O_NONBLOCK) is refused instead of made, so the
// fault shows as a failed test, not a hang.
struct SwapBeforeOpen {
  fs::path file;
  fs::path fifo;  // renamed over file
  bool swapped = false;
  bool would_wait = false;
  int fd = -1;  // what the last open of file gave
};

// open_swapping has only the host call's own arguments, so it finds its state here. Set it before
// the table with that function is put in place.
SwapBeforeOpen* swap_before_open = nullptr;

// Stands in for the host's open. Opens of other paths go straight to the library; the path must
// match swap.file exactly for the swap to happen.
int open_swapping(const char* path, int flags, mode_t mode) {
  SwapBeforeOpen& swap = *swap_before_open;
  if (fs::path(path) != swap.file) return library_calls().open(path, flags, mode);
  // Done once only, so a second open of the name meets the FIFO already there.
  if (!swap.swapped) {
    swap.swapped = true;
    fs::rename(swap.fifo, swap.file);
  }
  // O_RDWR is let through because Linux does not wait on a FIFO opened that way. Such an open
  // shows up later in the access mode of swap.fd.
  if ((flags & O_NONBLOCK) == 0 && (flags & O_ACCMODE) != O_RDWR) {
    swap.would_wait = true;
    errno = EDEADLK;
    return -1;
  }
  swap.fd = library_calls().open(path, flags, mode);
  return swap.fd;
}

struct SwapCase {
  const char* title;
  std::uint8_t access;
};

std::ostream& operator<<(std::ostream& out, const SwapCase& c) { return out << c.title; }

class FifoSwappedInTest : public HostFifoTest, public ::testing::WithParamInterface<SwapCase> {};

// In each access the layer sees a regular file when it looks at the name and gets a FIFO when it
// opens it, so it cannot rely on that first look.
TEST_P(FifoSwappedInTest, IsMetAsAFifoWithoutAWait) {
  const SwapCase& c = GetParam();
  dir.write("tags.txt", "Hello\r\n");
  SwapBeforeOpen swap{dir / "tags.txt", make_fifo("swap.fifo")};
  swap_before_open = &swap;
  HostCalls calls = library_calls();
  calls.open = open_swapping;
  // Made after swap and so destroyed before it.
  const HostCallsInPlace in_place(calls);

  const DosResult opened = files().open(dos_name_of(dir / "tags.txt"), c.access);

  EXPECT_TRUE(swap.swapped);
  EXPECT_FALSE(swap.would_wait) << "an open that waits for the FIFO's other side";
  if (c.access == access::kWrite) {
    // No reader: a unit not recognised, at once.
    EXPECT_EQ(opened.error, dos_error::kFailOnCriticalError);
    ASSERT_EQ(criticals.size(), 1u);
    EXPECT_EQ(criticals[0].code, critical_code::kUnknownUnit);
    return;
  }
  ASSERT_TRUE(opened.ok()) << "error " << opened.error;
  // A write end held by the run would keep its own reads waiting for ever.
  const int status_flags = fcntl(swap.fd, F_GETFL);
  // Fatal, because the reads below would never end if the run held a write end itself.
  ASSERT_EQ(status_flags & O_ACCMODE, O_RDONLY) << "the run holds a write end of its input";
  // An open without a wait needs O_NONBLOCK, but it must be off again afterwards so that later
  // reads wait for their data.
  EXPECT_EQ(status_flags & O_NONBLOCK, 0);
  EXPECT_EQ(files().device_information(opened.value).value, 0x02);
  EXPECT_EQ(files().write(opened.value, bytes_of("x")).error, dos_error::kAccessDenied);
  // The first read waits for a writer, as a blocking open would have.
  send_later(dir / "tags.txt", "swapped");
  EXPECT_EQ(read_text(opened.value, 10), "swapped");
  EXPECT_EQ(read_text(opened.value, 10), "");
}

INSTANTIATE_TEST_SUITE_P(Accesses, FifoSwappedInTest,
                         ::testing::Values(SwapCase{"read", access::kRead},
                                           SwapCase{"write", access::kWrite},
                                           SwapCase{"read_write", access::kReadWrite}),
                         [](const auto& test) { return std::string(test.param.title); });

// Whether this process holds an fd on the host file at path.
bool holds_fd_on(const fs::path& path) {
  // Compares the link text of each fd, so path must be absolute and go through no symbolic link.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // An fd can be gone by the time its link is read. The error code form then gives an empty
    // path, which matches nothing, instead of throwing.
    if (fs::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// A create opens no FIFO, even one that came in after it looked.
TEST_F(HostFifoTest, ACreateThatMeetsASwappedInFifoOpensNoHostFile) {
  // varo.tag is not there when the create looks; the FIFO takes the name at the host's open.
  SwapBeforeOpen swap{dir / "varo.tag", make_fifo("swap.fifo")};
  swap_before_open = &swap;
  HostCalls calls = library_calls();
  calls.open = open_swapping;
  const HostCallsInPlace in_place(calls);

  const DosResult created = files().create(dos_name_of(dir.path()) + "\\varo.tag", 0);

  EXPECT_TRUE(swap.swapped);
  ASSERT_TRUE(created.ok()) << "error " << created.error;
  // The create still succeeds, with a handle that acts as AUX does: 0x80, and a write that takes
  // its byte though it goes nowhere.
  EXPECT_EQ(files().device_information(created.value).value, 0x80);
  EXPECT_EQ(files().write(created.value, bytes_of("x")).value, 1);
  EXPECT_FALSE(holds_fd_on(dir / "varo.tag"));
}

// Linux fails a write to /dev/full with ENOSPC. DOS programs learn of a full disk from the count,
// here 0 of 3, so there is neither an error nor a critical error.
TEST_F(HostFilesTest, AFullDeviceTakesFewerBytesWithoutAnError) {
  const std::uint16_t handle = open_ok("C:\\DEV\\FULL", access::kWrite);
  const DosResult written = files().write(handle, bytes_of("abc"));
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 0);
  EXPECT_TRUE(criticals.empty());
}

// Whether another open of the file could take an exclusive flock now.
bool lock_free(const fs::path& path) {
  // An flock belongs to the open file, not to the process, so a fresh open conflicts even with a
  // lock this same process holds. Closing the fd drops the lock taken for the probe.
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST_F(HostFilesTest, AnOpenForOutputLocksTheFileUntilTheEndOfTheRun) {
  dir.write("VARO.TAG", "x");
  const fs::path tag = dir / "VARO.TAG";
  const std::uint16_t reader = open_ok(dos_name_of(tag), access::kReadWrite);
  EXPECT_TRUE(lock_free(tag));  // reading takes no lock
  // Only the access kWrite takes the lock; kReadWrite above did not.
  const std::uint16_t writer = open_ok(dos_name_of(tag), access::kWrite);
  EXPECT_TRUE(files().close(writer).ok());
  // Closing the DOS handle does not give the lock up. It lasts until the HostFiles object itself
  // goes.
  EXPECT_FALSE(lock_free(tag));
  // The run's own opens go on.
  EXPECT_TRUE(files().close(open_ok(dos_name_of(tag), access::kWrite)).ok());
  EXPECT_TRUE(files().close(reader).ok());
  EXPECT_FALSE(lock_free(tag));
  reset_files();
  EXPECT_TRUE(lock_free(tag));
}

TEST_F(HostFilesTest, AnOpenForOutputOfAFileThatAnotherHoldsIsASharingViolation) {
  dir.write("VARO.TAG", "x");
  // A separate open in this process conflicts just as another program's would.
  const int holder = ::open((dir / "VARO.TAG").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const DosResult refused = files().open(dos_name_of(dir / "VARO.TAG"), access::kWrite);
  EXPECT_EQ(refused.error, dos_error::kAccessDenied);
  // The call's own error says only that access was denied; the extended error tells that a lock
  // was the cause.
  EXPECT_EQ(files().extended_error(), dos_error::kSharingViolation);
  EXPECT_EQ(dir.read("VARO.TAG"), "x");
  ::close(holder);
}

TEST_F(HostFilesTest, SameFileComparesHostFilesWhateverNamedThem) {
  dir.write("VARO.TAG", "x");
  dir.write("other.tag", "x");
  fs::create_symlink("VARO.TAG", dir / "link.tag");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir / "pipelink");
  const std::uint16_t tag = open_ok(dos_name_of(dir / "VARO.TAG"), access::kRead);
  const std::uint16_t fifo = open_ok(dos_name_of(dir / "pipe"), access::kRead);
  const std::uint16_t nul = open_ok("C:\\NUL", access::kRead);
  EXPECT_TRUE(files().same_file(dos_name_of(dir / "link.tag"), tag));
  // The same file in lower case and with forward slashes behind the drive letter.
  EXPECT_TRUE(files().same_file("C:" + (dir / "varo.tag").string(), tag));
  // The contents are equal, so it is the host file that is compared, not its bytes.
  EXPECT_FALSE(files().same_file(dos_name_of(dir / "other.tag"), tag));
  EXPECT_FALSE(files().same_file(dos_name_of(dir / "missing.tag"), tag));
  EXPECT_TRUE(files().same_file(dos_name_of(dir / "pipelink"), fifo));  // a FIFO too
  EXPECT_FALSE(files().same_file("C:\\DEV\\NULL", nul));                // devices are no files
  // 99 is no open handle: the answer is false, not a failure.
  EXPECT_FALSE(files().same_file(dos_name_of(dir / "VARO.TAG"), 99));
}

TEST_F(HostFilesTest, CreateUsesTheMatchingEntryOrTheGivenSpelling) {
  dir.write("varo.tag", std::string(1000, 'x'));
  // Finds varo.tag without regard to case; a second entry spelt VARO.TAG would show in the list
  // below.
  const DosResult existing = files().create(dos_name_of(dir / "VARO.TAG"), 0);
  ASSERT_TRUE(existing.ok());
  const DosResult fresh = files().create(dos_name_of(dir.path()) + "\\RUMOURS.BBS", 0);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(files().write(fresh.value, bytes_of("abc")).value, 3);
  unsigned char back[3] = {};
  // Goes back to the start, since the write left the position behind the 3 bytes.
  ASSERT_TRUE(files().seek(fresh.value, 0).ok());
  EXPECT_EQ(files().read(fresh.value, back).value, 3);  // a created file is read and write
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"RUMOURS.BBS", "varo.tag"}));
  // A file there after all is not cut: only an output channel's close cuts.
  EXPECT_EQ(dir.read("varo.tag"), std::string(1000, 'x'));
  EXPECT_EQ(fs::status(dir / "RUMOURS.BBS").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
}

// The two calls count drives differently: current_drive() gives 2 for C, while current_directory()
// takes 3 for it. A refused drive leaves the path as it was. The path comes without "C:\", which
// the last check puts in front.
TEST_F(HostFilesTest, TheCurrentDirectoryIsDriveCOnly) {
  EXPECT_EQ(files().current_drive(), 2);
  std::string path = "unchanged";
  EXPECT_EQ(files().current_directory(1, path).error, dos_error::kInvalidDrive);
  EXPECT_EQ(files().current_directory(4, path).error, dos_error::kInvalidDrive);
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(files().current_directory(3, path).ok());
  EXPECT_EQ("C:\\" + path, dos_name_of(fs::current_path()));
}

// A name that reaches a terminal is no file to write to: the open for
// output is refused for access; opens that read it are not.
TEST_F(HostFilesTest, AnOpenForOutputOfATerminalIsRefusedForAccess) {
  // Held to the end of the test, so the terminal keeps its other end while it is opened.
  testing::PseudoTerminal terminal = testing::open_pseudo_terminal();
  fs::create_symlink(terminal.slave_name, dir / "VARO.TAG");
  EXPECT_EQ(files().open(dos_name_of(dir / "VARO.TAG"), access::kWrite).error,
            dos_error::kAccessDenied);
  EXPECT_EQ(files().extended_error(), dos_error::kAccessDenied);
  EXPECT_TRUE(criticals.empty());
  for (const std::uint8_t access_code : {access::kRead, access::kReadWrite}) {
    EXPECT_EQ(files().device_information(open_ok(dos_name_of(dir / "VARO.TAG"), access_code)).value,
              0x83);
  }
}

// A terminal that has lost its other end fails a write with EIO: a general
// failure on a character device. The handler returned, so the write fails
// with 83.
TEST_F(HostFilesTest, ATerminalThatVanishedIsACriticalError) {
  testing::PseudoTerminal terminal = testing::open_pseudo_terminal();
  const std::uint16_t handle = open_ok(dos_name_of(terminal.slave_name), access::kReadWrite);
  EXPECT_EQ(files().device_information(handle).value, 0x83);
  terminal.master.reset();
  EXPECT_EQ(files().write(handle, bytes_of("x")).error, dos_error::kFailOnCriticalError);
  ASSERT_EQ(criticals.size(), 1u);
  EXPECT_EQ(criticals[0].code, critical_code::kGeneralFailure);
  EXPECT_TRUE(criticals[0].on_character_device);
  // The critical error has an extended error of its own, while the write itself reports only that
  // it was failed.
  EXPECT_EQ(files().extended_error(), 0x1F);
}

// A device node whose driver is not there: a unit the driver does not know.
TEST_F(HostFilesTest, ADeviceWithoutADriverIsAnUnknownUnit) {
  const fs::path node = dir / "node";
  // Making a device node takes privileges that a test run often lacks, so a refusal skips the
  // test.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "no device nodes can be made here";
  }
  EXPECT_EQ(files().open(dos_name_of(node), access::kRead).error, dos_error::kFailOnCriticalError);
  ASSERT_EQ(criticals.size(), 1u);
  EXPECT_EQ(criticals[0].code, critical_code::kUnknownUnit);
  EXPECT_TRUE(criticals[0].on_character_device);
  EXPECT_EQ(files().extended_error(), 0x14);
}

// None of the three handles opened here is closed by the test, so the fds can go back to the first
// count only through the destructor of HostFiles.
TEST(HostFilesLifetimeTest, TheEndClosesEveryHostFileOpened) {
  TempDir dir;
  dir.write("a.txt", "x");
  const std::size_t before = open_fds();
  {
    HostOutput output(STDOUT_FILENO);
    HostFiles files(output, [](const CriticalError&) {});
    EXPECT_TRUE(files.open(dos_name_of(dir / "a.txt"), access::kRead).ok());
    EXPECT_TRUE(files.create(dos_name_of(dir / "b.txt"), 0).ok());
    EXPECT_TRUE(files.open("C:\\NUL", access::kRead).ok());
    EXPECT_GT(open_fds(), before);
    // The standard handles are the host's own: closing them closes nothing.
    EXPECT_TRUE(files.close(0).ok());
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  }
  EXPECT_EQ(open_fds(), before);
}

}  // namespace
}  // namespace dirarad
