#include "platform/terminal/terminal_query.h"

#include <sys/stat.h>

#include "platform/terminal/late_cursor_report.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <utility>

#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::size_t kLongestAnswer = 64;

// The keys that the query read.
std::string query_keys;
// The terminal's modes before the query set its own.
std::optional<termios> modes_found;

// The side of the terminal that the answer arrives on: the terminal opened
// anew by its name, or the output itself when it is open for reading too.
class AnswerSide {
 public:
  explicit AnswerSide(int output_fd) {
    std::array<char, 256> name{};
    if (host::ttyname_r(output_fd, name.data(), name.size()) == 0) {
      fd_ = host::open(name.data(), O_RDWR, 0);
      owned_ = fd_ >= 0;
    }
    if (fd_ < 0) {
      const int flags = host::fcntl(output_fd, F_GETFL, 0);
      if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) fd_ = output_fd;
    }
  }
  AnswerSide(const AnswerSide&) = delete;
  AnswerSide& operator=(const AnswerSide&) = delete;
  ~AnswerSide() {
    if (owned_) host::close(fd_);
  }

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// No echo and no line editing, reads that return at once; given back by
// the destructor.
class QuietModes {
 public:
  explicit QuietModes(int fd) : fd_(fd) {
    if (host::tcgetattr(fd_, &original_) != 0) return;
    modes_found = original_;
    termios quiet = original_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    note_modes_changed(fd_, original_, quiet);
    active_ = host::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    if (!active_) note_modes_given_back();
  }
  QuietModes(const QuietModes&) = delete;
  QuietModes& operator=(const QuietModes&) = delete;
  ~QuietModes() {
    if (!active_) return;
    host::tcsetattr(fd_, TCSANOW, &original_);
    note_modes_given_back();
  }

  bool active() const { return active_; }

 private:
  int fd_;
  termios original_{};
  bool active_ = false;
};

bool in_background(int fd) {
  const pid_t foreground = host::tcgetpgrp(fd);
  // A terminal that is not the program's controlling one has no say.
  return foreground != -1 && foreground != host::getpgrp();
}

// Input that a read would return at once; with line editing off, a line
// still being typed counts too. A terminal that cannot tell may hold some:
// the answer's reads would take it, and what was typed after it would come
// before it once it is handed back.
bool input_waiting(int fd) {
  int waiting = 0;
  return host::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::optional<termios> modes_before_query() { return modes_found; }

std::string take_keys_read_by_query() { return std::exchange(query_keys, {}); }

void drop_keys_read_by_query() { query_keys.clear(); }

void hand_back_keys_read_by_query(int fd) {
  for (char key : take_keys_read_by_query()) {
    if (host::ioctl(fd, TIOCSTI, &key) != 0) return;
  }
}

std::optional<CursorReport> find_cursor_report(std::string_view bytes) {
  std::optional<CursorReport> found;
  for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
       start = bytes.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    std::array<long, 2> numbers{0, 0};
    bool complete = false;
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      const std::size_t first_digit = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && numbers[n] <= INT_MAX) {
        numbers[n] = numbers[n] * 10 + (bytes[i] - '0');
        ++i;
      }
      const char expected = n == 0 ? ';' : 'R';
      if (i == first_digit || i >= bytes.size() || bytes[i] != expected) break;
      ++i;
      complete = n == 1;
    }
    if (complete && numbers[0] >= 1 && numbers[1] >= 1 && numbers[0] <= INT_MAX &&
        numbers[1] <= INT_MAX) {
      found = CursorReport{
          TerminalPosition{static_cast<int>(numbers[0]), static_cast<int>(numbers[1])}, start, i};
    }
  }
  return found;
}

std::optional<TerminalPosition> parse_cursor_report(std::string_view bytes) {
  const auto report = find_cursor_report(bytes);
  if (!report) return std::nullopt;
  return report->position;
}

std::optional<TerminalPosition> query_cursor_position(HostOutput& output,
                                                      std::chrono::milliseconds limit) {
  if (in_background(output.fd())) return std::nullopt;
  const AnswerSide answer_side(output.fd());
  if (answer_side.fd() < 0) return std::nullopt;
  const QuietModes quiet(answer_side.fd());
  if (!quiet.active() || input_waiting(answer_side.fd())) return std::nullopt;

  output.draw({reinterpret_cast<const unsigned char*>(kCursorQuery.data()), kCursorQuery.size()},
              true);
  output.flush();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string answer;
  std::optional<CursorReport> report;
  while (!report) {
    pollfd waiting{answer_side.fd(), POLLIN, 0};
    if (host::poll(&waiting, 1, remaining_ms(deadline)) <= 0) break;
    std::array<unsigned char, kLongestAnswer> bytes{};
    // The wait is the poll's, within the time limit: bytes that another
    // reader took first leave a read that would block.
    const ssize_t n = host::read_now(answer_side.fd(), bytes);
    if (n < 0 && errno == EAGAIN) {
      if (remaining_ms(deadline) > 0) continue;
      break;
    }
    // A vanished terminal answers nothing.
    if (n < 0 || (n == 0 && (waiting.revents & (POLLHUP | POLLERR)) != 0)) return std::nullopt;
    answer.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n));
    report = find_cursor_report(answer);
    if (!report && remaining_ms(deadline) == 0) break;
  }
  // What else came was typed: it is kept for CON, or goes back where it
  // came from.
  if (report) answer.erase(report->begin, report->end - report->begin);
  query_keys += answer;
  if (!report) {
    struct stat status {};
    if (host::fstat(answer_side.fd(), &status) == 0) note_cursor_report_late(status.st_rdev);
    return std::nullopt;
  }
  return report->position;
}

}  // namespace dirarad
