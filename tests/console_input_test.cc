#include "platform/linux_dos/console_input.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "testing/fake_terminal.h"
#include "testing/process.h"

namespace dirarad {
namespace {

std::string read_of(ConsoleInput& input, std::size_t size) {
  std::string bytes(size, '\0');
  const ssize_t n = input.read({reinterpret_cast<unsigned char*>(bytes.data()), size});
  EXPECT_GE(n, 0);
  bytes.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return bytes;
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close_writer();
    ::close(fds_[0]);
  }
  int reader() const { return fds_[0]; }
  void write(const std::string& bytes) const {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// What is in the pipe is served without a wait; only a read that would
// wait hands the written text on first, and then gets what the other side
// sends in answer.
TEST(ConsoleInput, WaitsOnlyWhenNothingIsThere) {
  Pipe pipe;
  int waits = 0;
  ConsoleInput input(pipe.reader(), [&] {
    ++waits;
    pipe.write("answer\r\n");
  });
  pipe.write("ab");
  EXPECT_EQ(read_of(input, 1), "a");
  EXPECT_EQ(read_of(input, 1), "b");
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(read_of(input, 3), "ans");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(read_of(input, 5), "wer\r\n");
  pipe.close_writer();
  EXPECT_EQ(read_of(input, 1), "");
  EXPECT_EQ(waits, 1) << "the end of a pipe is there at once";
}

// A terminal hands each typed line over with an LF: it reaches DOS's
// reads as CR LF, whatever the size of the reads, so the line is taken as
// soon as it is typed.
class TerminalLineEndTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TerminalLineEndTest, ComeAsCrLf) {
  testing::FakeTerminal terminal(80, 25);
  ConsoleInput input(terminal.slave(), [] {});
  terminal.type("one\ntwo\n\n");
  std::string read;
  while (read.size() < 12) read += read_of(input, GetParam());
  EXPECT_EQ(read, "one\r\ntwo\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, TerminalLineEndTest, ::testing::Values(1, 2, 3, 4));

// The terminal edits the lines; in a UTF-8 locale each character of them
// comes as its code page 437 byte, as a PC keyboard gave it, a character
// that a read cut short taken whole by the next. In another locale the
// bytes are as typed.
TEST(ConsoleInput, LinesTypedInUtf8ComeAsCodePage437) {
  const struct {
    const char* locale;
    std::string typed;
    std::string read;
  } cases[] = {
      {"C.UTF-8", "Caf\xc3\xa9 \xe2\x80\x94\n", "Caf\x82 ?\r\n"},
      {"C.UTF-8", "\xc2\xa7\xff\n", "\x15?\r\n"},
      {"C.UTF-8", "Caf\xc3\x04\xa9\n", "Caf\x82\r\n"},
      {"C.UTF-8", "Caf\xc3\x04\x04", "Caf?"},
      {"C", "Caf\xc3\xa9\n", "Caf\xc3\xa9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const testing::LocaleForTest locale(c.locale);
    testing::FakeTerminal terminal(80, 25);
    ConsoleInput input(terminal.slave(), [] {});
    terminal.type(c.typed);
    std::string read;
    while (!read.ends_with("\n")) {
      const std::string more = read_of(input, 1);
      if (more.empty()) break;
      read += more;
    }
    EXPECT_EQ(read, c.read);
  }
}

TEST(ConsoleInput, ARunOfReadsFromATerminalEndsAtEachLine) {
  testing::FakeTerminal terminal(80, 25);
  ConsoleInput input(terminal.slave(), [] {});
  terminal.type("one\ntwo\n");
  std::array<unsigned char, 16> into{};
  const std::array<unsigned char, 1> stop{'\n'};
  for (const std::string line : {"one\r\n", "two\r\n"}) {
    const ConsoleInput::Reads run = input.read_until(into, stop);
    EXPECT_EQ(std::string(into.begin(), into.begin() + static_cast<long>(run.count)), line);
  }
}

TEST(ConsoleInput, ARunOfOneByteReadsStopsAfterAStopByte) {
  Pipe pipe;
  ConsoleInput input(pipe.reader(), [] {});
  pipe.write("abc\rdef");
  pipe.close_writer();
  std::array<unsigned char, 16> into{};
  const std::array<unsigned char, 3> stop{0, '\n', '\r'};
  ConsoleInput::Reads run = input.read_until(into, stop);
  EXPECT_EQ(run.count, 4u);
  EXPECT_EQ(run.last, 1);
  EXPECT_EQ(std::string(into.begin(), into.begin() + 4), "abc\r");
  run = input.read_until(std::span(into).first(2), stop);
  EXPECT_EQ(run.count, 2u) << "into full";
  run = input.read_until(into, stop);
  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.last, 0) << "the end of the input";
}

// A regular file is read at the offset it was found at and left where the
// bytes served end; after a rewind, where the rewind puts it.
TEST(ConsoleInput, ARegularFileIsLeftWhereTheReadsEnded) {
  testing::TempDir dir;
  dir.write("input", std::string(300000, 'x') + "tail");
  const int fd = ::open((dir / "input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 10, SEEK_SET), 10);
  {
    ConsoleInput input(fd, [] { ADD_FAILURE() << "a file never waits"; });
    EXPECT_EQ(read_of(input, 280000).size(), 280000u);
    EXPECT_EQ(input.served(), 280010u);
    input.give_back_offset();
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 280010);
    EXPECT_EQ(read_of(input, 20000).size(), 19994u);
    input.rewind(1000);
    EXPECT_EQ(input.served(), 1000u);
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1000) << "given back as the program ends";
  ::close(fd);
}

}  // namespace
}  // namespace dirarad
