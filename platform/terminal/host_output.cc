#include "platform/terminal/host_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>

#include "dos/bytes_of.h"
#include "platform/host/host_io.h"
#include "platform/host/signals.h"

namespace dirarad {

namespace {

// A terminal takes the held bytes in pieces: a signal that comes while one
// is written waits at most until the terminal has taken it.
constexpr std::size_t kTerminalPiece = 64 * 1024;
// How far a terminal's window reaches past the held bytes: one-byte writes
// come through write, and its clock check, at least that often.
constexpr std::size_t kTerminalWindow = 4 * 1024;

// What the program wrote last, read as it stands in memory, from a handler
// that may have cut in anywhere.
template <typename T>
T as_it_stands(const T& value) {
  return *static_cast<const volatile T*>(&value);
}

// The terminal of fd opened again by its name, for writes that never wait;
// -1 where it cannot be.
int opened_without_waiting(int fd) {
  std::array<char, 256> name{};
  if (host::ttyname_r(fd, name.data(), name.size()) != 0) return -1;
  return host::open(name.data(), O_WRONLY | O_NONBLOCK, 0);
}

}  // namespace

HostOutput::HostOutput(int fd, Clock::time_point (*now)(), Buffer buffer)
    : fd_(fd), terminal_(host::is_terminal(fd)), now_(now), held_since_(now()) {
  if (terminal_) terminal_fd_ = opened_without_waiting(fd);
  if (buffer == Buffer::kNow) take_buffer();
  open_window();
}

bool HostOutput::take_buffer() {
  if (buffer_) return true;
  buffer_.reset(new (std::nothrow) unsigned char[kCapacity]);
  if (!buffer_) return false;
  window_next_ = buffer_.get();
  open_window();
  return true;
}

HostOutput::~HostOutput() {
  flush();
  if (terminal_fd_ >= 0) host::close(terminal_fd_);
}

void HostOutput::stop_gathering() {
  if (!gathering_) return;
  flush();
  gathering_ = false;
  open_window();
}

void HostOutput::set_drawer(Drawer drawer) {
  drawer_ = std::move(drawer);
  open_window();
}

void HostOutput::open_window() {
  if (!buffer_) {
    window_end_ = window_next_;
    return;
  }
  unsigned char* const last = buffer_.get() + kCapacity;
  if (!gathering_ || (terminal_ && drawer_.text)) {
    window_end_ = window_next_;  // no room: every byte comes through write
  } else {
    window_end_ = terminal_ ? std::min(last, window_next_ + kTerminalWindow) : last;
  }
}

void HostOutput::show_as_glyphs(bool utf8) {
  flush();
  glyphs_.emplace(utf8);
  open_window();
}

void HostOutput::write(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return;
  if (glyphs_) {
    glyph_bytes_.clear();
    glyphs_->append(glyph_bytes_, bytes);
    if (!glyph_bytes_.empty()) hold(bytes_of(glyph_bytes_), true);
    return;
  }
  if (terminal_ && drawer_.text) {
    drawer_.text(bytes);
    return;
  }
  hold(bytes, true);
}

void HostOutput::draw(std::span<const unsigned char> bytes, bool settled) {
  if (bytes.empty()) {
    settled_ = settled;
    show_if_due();
    return;
  }
  hold(bytes, settled);
}

void HostOutput::hold(std::span<const unsigned char> bytes, bool settled) {
  if (!gathering_ || !buffer_) {
    write_to_host(bytes);
    return;
  }
  if (bytes.size() > kCapacity - held()) {
    flush();
    if (bytes.size() >= kCapacity) {
      write_to_host(bytes);
      return;
    }
  }
  std::memcpy(window_next_, bytes.data(), bytes.size());
  // The bytes are in place before a signal's handler can count them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  window_next_ += bytes.size();
  open_window();
  settled_ = settled;
  if (terminal_ && settled_ && held() - shown_ >= kTerminalPiece) {
    hand_over_what_is_taken();
  } else {
    show_if_due();
  }
}

// The terminal shows a piece while the program draws the next: what it
// takes now goes to it, and the rest waits for the next piece or flush.
// (Held until the flush, a long run's text would reach the terminal in
// bursts, the terminal idle while the program draws and the program idle
// while it waits for the terminal.)
void HostOutput::hand_over_what_is_taken() {
  if (before_flush_) before_flush_();
  const int to = terminal_fd();
  if (drawer_.text) stop_until_in_foreground(to);
  ssize_t n;
  int error = 0;
  {
    const SignalsHeldBack held_back;
    n = host::write_some(to, {buffer_.get() + shown_, held() - shown_});
    if (n > 0) {
      shown_ += static_cast<std::size_t>(n);
    } else {
      error = n < 0 ? errno : 0;
    }
  }
  // A terminal that takes nothing more for now gets the rest later; one
  // that fails is written as a flush writes it.
  if ((n > 0 && shown_ < held()) || error == EAGAIN || error == EWOULDBLOCK) return;
  write_held();
}

void HostOutput::show_if_due() {
  if (!terminal_ || !settled_ || held() == 0 || !gathering_) return;
  if (now_() - held_since_ >= kShowWithin) flush();
}

void HostOutput::flush() {
  if (held() == 0) return;
  if (before_flush_) before_flush_();
  write_held();
}

void HostOutput::drop_from(const Mark& mark) {
  // What a stop's handler has shown already stays shown.
  window_next_ = buffer_.get() + std::max(std::min(mark.held, held()), shown_);
  open_window();
  if (drawer_.go_back) drawer_.go_back(mark.drawn);
}

void HostOutput::write_held() {
  const int to = terminal_fd();
  // The display draws only in the terminal's foreground.
  if (terminal_ && drawer_.text) stop_until_in_foreground(to);
  while (shown_ < held()) {
    const std::size_t piece =
        terminal_ ? std::min(kTerminalPiece, held() - shown_) : held() - shown_;
    ssize_t n;
    int error = 0;
    {
      const SignalsHeldBack held_back;
      n = host::write_some(to, {buffer_.get() + shown_, piece});
      if (n > 0) {
        shown_ += static_cast<std::size_t>(n);
      } else {
        error = n < 0 ? errno : 0;
      }
    }
    if (n > 0) continue;
    // A terminal that takes no more for now, or an output left non-blocking
    // by another program, is waited for with the signals free; a closed
    // pipe, a full disk or a vanished terminal loses the text, and the run
    // goes on.
    if ((error != EAGAIN && error != EWOULDBLOCK) || !host::wait_until_ready(to, POLLOUT)) break;
  }
  const SignalsHeldBack held_back;
  window_next_ = buffer_.get();
  shown_ = 0;
  open_window();
  // Bytes held from now on have waited since no longer than this; the
  // window's are not seen coming one by one.
  if (terminal_) held_since_ = now_();
}

// A host that refuses the bytes loses them.
void HostOutput::write_to_host(std::span<const unsigned char> bytes) {
  host::write_all(fd_, bytes);
}

void HostOutput::write_out_on_signal(std::optional<std::size_t> cut) {
  if (!terminal_ || !buffer_) return;
  const unsigned char* const start = buffer_.get();
  std::size_t end = static_cast<std::size_t>(as_it_stands(window_next_) - start);
  if (cut && *cut < end) end = *cut;
  const std::size_t from = as_it_stands(shown_);
  const int to = terminal_fd();
  if (!in_foreground_from_handler(to)) return;
  const std::size_t written = from < end ? write_from_handler(to, {start + from, end - from}) : 0;
  // A stopped program goes on from there.
  *static_cast<volatile std::size_t*>(&shown_) = std::max(from + written, as_it_stands(shown_));
}

}  // namespace dirarad
