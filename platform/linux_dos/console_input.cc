#include "platform/linux_dos/console_input.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <utility>

#include "dos/byte_scan.h"
#include "platform/charset/character_set.h"
#include "platform/host/host_io.h"
#include "platform/terminal/late_cursor_report.h"
#include "platform/terminal/repaint_after_stop.h"
#include "platform/terminal/terminal_query.h"

namespace dirarad {

namespace {

constexpr int kLargePipe = 1024 * 1024;

}  // namespace

ConsoleInput::ConsoleInput(int fd, std::function<void()> before_wait,
                           std::function<TypedLineScreen*()> screen)
    : fd_(fd),
      terminal_(host::is_terminal(fd)),
      // Keys in UTF-8 come as code page 437, as a PC keyboard gave them.
      utf8_keys_(terminal_ && character_set_is_utf8()),
      before_wait_(std::move(before_wait)),
      screen_(std::move(screen)) {
  struct stat status {};
  if (host::fstat(fd, &status) != 0) return;
  // A larger pipe lets its writer run ahead further between the reads:
  // fewer waits on both sides. A host that refuses keeps its own size.
  if (S_ISFIFO(status.st_mode)) host::fcntl(fd, F_SETPIPE_SZ, kLargePipe);
  if (!S_ISREG(status.st_mode)) return;
  const off_t at = host::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return;
  regular_ = true;
  block_offset_ = host_offset_ = static_cast<std::uint64_t>(at);
}

ConsoleInput::~ConsoleInput() {
  give_back_offset();
  if (editor_) give_back_typed_keys();
}

ssize_t ConsoleInput::host_read(unsigned char* into, std::size_t size, std::uint64_t at) {
  if (regular_) return host::read_some_at(fd_, {into, size}, at);
  if (terminal_) return terminal_read(into, size);
  return read_waiting(into, size);
}

// A pipe, a terminal or a device may keep the program waiting: what was
// written reaches the host before the wait, so that nothing is held back
// from a reader on the other side or lost if the run is ended there. A
// poll that cannot tell whether a read would wait counts as a wait. The
// display that a stop during the wait gave back is drawn again when it is
// over, not at the next key.
ssize_t ConsoleInput::read_waiting(unsigned char* into, std::size_t size) {
  const bool waits = !host::ready_now(fd_, POLLIN);
  if (waits) {
    before_wait_();
    wait_for_input(fd_);
  }
  // An input left non-blocking by another program is waited for too.
  return waits ? host::read_some(fd_, {into, size})
               : host::read_some(fd_, {into, size}, before_wait_);
}

// A terminal hands a line over with an LF at its end; the converter reads
// lines that end in CR LF, and so is given the line as soon as it is typed,
// not once the next line begins. Where the display draws the keys, the
// program takes them and edits the lines itself, the keys that the
// start-up's cursor query read first; a line is handed over before the
// keys after it are drawn, so that its echo comes first. Until the first
// line end a late answer to the start-up's cursor query is taken out.
ssize_t ConsoleInput::terminal_read(unsigned char* into, std::size_t size) {
  TypedLineScreen* const screen = screen_ ? screen_() : nullptr;
  // The end that came with the last bytes served: the terminal gives no
  // second one.
  if (typed_.empty() && end_after_typed_) {
    end_after_typed_ = false;
    return 0;
  }
  while (typed_.empty()) {
    bool taken = false;
    if (screen != nullptr && take_typed_keys(fd_)) {
      taken = true;
      if (!editor_) {
        editor_.emplace(typed_editing_keys(), utf8_keys_);
        keys_ = take_keys_read_by_query();
      }
      const LineEditor::Outcome outcome = edit_keys(*screen);
      if (outcome == LineEditor::Outcome::kLine) break;
      if (outcome == LineEditor::Outcome::kEnd) {
        give_back_typed_keys();
        return 0;
      }
    }
    const ssize_t n = read_waiting(into, size);
    if (n < 0) return n;
    std::string passed;
    if (n == 0) {
      late_report_.release(passed);
    } else if (watching_for_report_ && cursor_report_awaited(fd_)) {
      late_report_.feed({into, static_cast<std::size_t>(n)}, passed);
    } else {
      late_report_.release(passed);
      passed.append(reinterpret_cast<const char*>(into), static_cast<std::size_t>(n));
    }
    if (taken) {
      keys_ += passed;
      // A vanished terminal: a line not ended is lost with it.
      if (n == 0 && edit_keys(*screen) != LineEditor::Outcome::kLine) return 0;
      continue;
    }
    if (utf8_keys_) passed = as_code_page_437(passed, n == 0);
    for (const char byte : passed) {
      if (byte == '\n') {
        typed_ += '\r';
        watching_for_report_ = false;
      }
      typed_ += byte;
    }
    if (n == 0 && typed_.empty()) return 0;
    end_after_typed_ = n == 0;
  }
  const std::size_t count = std::min(size, typed_.size());
  std::memcpy(into, typed_.data(), count);
  typed_.erase(0, count);
  return static_cast<ssize_t>(count);
}

// A line that the terminal edited, as the code page 437 bytes its
// characters were typed as; a character that the read cut short is taken
// whole by the next.
std::string ConsoleInput::as_code_page_437(std::string_view typed, bool at_the_end) {
  std::string bytes;
  for (const char byte : typed) {
    for (const TypedByte& given : characters_typed_.take(static_cast<unsigned char>(byte))) {
      bytes += static_cast<char>(given.byte);
    }
  }
  if (TypedByte last; at_the_end && characters_typed_.finish(last)) {
    bytes += static_cast<char>(last.byte);
  }
  return bytes;
}

LineEditor::Outcome ConsoleInput::edit_keys(TypedLineScreen& screen) {
  std::size_t used = 0;
  LineEditor::Outcome outcome = LineEditor::Outcome::kMore;
  while (used < keys_.size() && outcome == LineEditor::Outcome::kMore) {
    outcome = editor_->key(static_cast<unsigned char>(keys_[used++]), screen);
  }
  keys_.erase(0, used);
  if (outcome == LineEditor::Outcome::kLine) {
    typed_ += editor_->take_line();
    watching_for_report_ = false;
  }
  return outcome;
}

ssize_t ConsoleInput::read_more(std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (next_ == end_ && direct_) {
      const ssize_t n = host_read(into.data() + done, into.size() - done, 0);
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (next_ == end_) {
      const ssize_t n = refill();
      if (n < 0) return -1;
      if (n == 0) break;
    }
    const std::size_t n = std::min(into.size() - done, end_ - next_);
    std::memcpy(into.data() + done, block_.get() + next_, n);
    next_ += n;
    done += n;
  }
  return static_cast<ssize_t>(done);
}

bool ConsoleInput::take_buffer() {
  if (!block_) block_.reset(new (std::nothrow) unsigned char[kCapacity]);
  return block_ != nullptr;
}

ssize_t ConsoleInput::refill() {
  if (!block_) block_ = std::make_unique_for_overwrite<unsigned char[]>(kCapacity);
  block_offset_ += end_;
  next_ = end_ = 0;
  const ssize_t n = host_read(block_.get(), kCapacity, block_offset_);
  if (n > 0) end_ = static_cast<std::size_t>(n);
  return n;
}

ConsoleInput::Reads ConsoleInput::read_until(std::span<unsigned char> into,
                                             std::span<const unsigned char> stop) {
  const auto is_stop = [&](unsigned char byte) {
    return std::find(stop.begin(), stop.end(), byte) != stop.end();
  };
  // Four values to look for: the ones given, the first again for the rest.
  const auto value = [&](std::size_t i) { return i < stop.size() ? stop[i] : stop[0]; };
  Reads run;
  while (run.count < into.size()) {
    if (next_ == end_ && direct_) {
      run.last = host_read(into.data() + run.count, 1, 0);
      if (run.last <= 0) return run;
      if (is_stop(into[run.count++])) return run;
      continue;
    }
    if (next_ == end_) {
      run.last = refill();
      if (run.last <= 0) return run;
    }
    const unsigned char* const from = block_.get() + next_;
    const unsigned char* const end = from + std::min(end_ - next_, into.size() - run.count);
    const unsigned char* const copied = copy_through_first_of(
        from, end, into.data() + run.count, value(0), value(1), value(2), value(3));
    const auto n = static_cast<std::size_t>(copied - from);
    next_ += n;
    run.count += n;
    run.last = 1;
    if (is_stop(into[run.count - 1])) return run;
  }
  return run;
}

void ConsoleInput::read_direct() {
  if (regular_) {
    // What was read ahead and not served is read again from the file,
    // through its own offset.
    give_back_offset();
    next_ = end_ = 0;
    regular_ = false;
  }
  direct_ = true;
}

void ConsoleInput::rewind(std::uint64_t at) {
  if (!regular_ || at >= served()) return;
  block_offset_ = at;
  next_ = end_ = 0;
}

void ConsoleInput::give_back_offset() {
  if (!regular_) return;
  const std::uint64_t served = block_offset_ + next_;
  if (served == host_offset_) return;
  if (host::lseek(fd_, static_cast<off_t>(served), SEEK_SET) >= 0) host_offset_ = served;
}

}  // namespace dirarad
