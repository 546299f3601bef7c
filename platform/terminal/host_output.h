// The host's standard output as DOS handle 1, direct console output and
// the display reach it. Bytes are gathered and written in large writes;
// they reach the host in order, all of them before the program exits, and
// on a terminal also before the program waits for a key or for input (its
// callers flush then) and, during a long run, within kShowWithin of being
// drawn, so that the user sees the run move.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/charset/text_only_glyphs.h"

#include "platform/host/host_block.h"

namespace dirarad {

class TypedLineScreen;

class HostOutput {
 public:
  static constexpr std::size_t kCapacity = kHostBlock;
  static constexpr std::chrono::milliseconds kShowWithin{30};
  static constexpr std::size_t kFewBytes = 4;
  using Clock = std::chrono::steady_clock;

  // When the buffer is taken: at once, or by take_buffer.
  enum class Buffer { kNow, kWhenTaken };

  // now tells the time, for the terminal's periodic flush.
  explicit HostOutput(int fd, Clock::time_point (*now)() = Clock::now,
                      Buffer buffer = Buffer::kNow);
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;
  ~HostOutput();

  // The buffer that gathers the bytes, taken once the run needs it: false
  // when the host refuses it. Until then every byte is written at once.
  bool take_buffer();

  // DOS's own bytes: what handle 1 and direct console output write. On a
  // terminal with a drawer the drawer draws them. Never fails: a host that
  // refuses the bytes loses them, as a failing DOS device would.
  void write(std::span<const unsigned char> bytes);
  // The display's bytes. settled: once they are on the terminal, it shows
  // the display as it stands, its cursor at the BIOS cursor; only then may
  // a periodic flush show them.
  void draw(std::span<const unsigned char> bytes, bool settled);
  void flush();
  // A terminal's held bytes shown if they have waited kShowWithin; for the
  // places where the program works on without drawing.
  void show_if_due();

  // What draws on a terminal through this output.
  struct Drawer {
    // DOS's own bytes, drawn as DOS's console draws them.
    std::function<void(std::span<const unsigned char> bytes)> text;
    // The bytes drawn after a mark were given up; drawn is what the drawer
    // noted by then.
    std::function<void(std::uint32_t drawn)> go_back;
    // Where the keys typed at this terminal for CON are drawn, if anywhere.
    TypedLineScreen* typed_lines = nullptr;
  };
  void set_drawer(Drawer drawer);
  // From now on DOS's bytes reach the terminal as a terminal that takes
  // text only is given them, glyphs in UTF-8 or not.
  void show_as_glyphs(bool utf8);
  TypedLineScreen* typed_line_screen() const { return terminal_ ? drawer_.typed_lines : nullptr; }
  // The drawer's own note of how far it has drawn, kept with each mark.
  void note_drawn(std::uint32_t drawn) { drawn_ = drawn; }

  // Where the output stands: the bytes held, and the drawer's note.
  struct Mark {
    std::size_t held = 0;
    std::uint32_t drawn = 0;
  };
  Mark mark() const { return {held(), drawn_}; }
  // The bytes held after mark given up, and the drawer sent back to it.
  void drop_from(const Mark& mark);

  // DOS's own bytes, one-byte writes of them, put in the window that such
  // writes fill without a call, when they all fit: false, and nothing
  // taken, when they do not. On a terminal the window reaches a few KiB at
  // a time, so that the periodic flush is not kept waiting, and has no room
  // while a drawer must see DOS's bytes coming. Bytes shown as glyphs come
  // in only where they are shown as they are.
  bool fill_window(std::span<const unsigned char> bytes) {
    if (!window_takes(bytes)) return false;
    // A line end, or a few bytes, costs no call.
    if (bytes.size() <= kFewBytes) {
      for (std::size_t i = 0; i < bytes.size(); ++i) window_next_[i] = bytes[i];
    } else {
      std::memcpy(window_next_, bytes.data(), bytes.size());
    }
    // The bytes are in place before a signal's handler can count them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    window_next_ += bytes.size();
    return true;
  }
  // Whether fill_window takes the bytes now.
  bool window_takes(std::span<const unsigned char> bytes) {
    return bytes.size() <= static_cast<std::size_t>(window_end_ - window_next_) &&
           (!glyphs_ || glyphs_->unchanged(bytes));
  }
  bool gathering() const { return gathering_; }
  // From now on every byte is written at once: standard output has turned
  // out to be a file that is also written or read another way.
  void stop_gathering();
  // Called before held bytes go to the host, so that what must reach the
  // host before them can.
  void set_before_flush(std::function<void()> hook) { before_flush_ = std::move(hook); }

  bool is_terminal() const { return terminal_; }
  int fd() const { return fd_; }
  // What a terminal's bytes are written through: the terminal opened again
  // by its name, non-blocking, so that a write never waits with the
  // signals held back and a signal's handler never waits at a terminal that
  // takes no output (the shell's descriptor keeps its flags); fd where the
  // terminal cannot be opened so.
  int terminal_fd() const { return terminal_fd_ >= 0 ? terminal_fd_ : fd_; }

  // In a fatal signal's or a stop's handler: a terminal's held bytes
  // written, up to cut when a held file write before them has failed.
  void write_out_on_signal(std::optional<std::size_t> cut);

 private:
  std::size_t held() const { return static_cast<std::size_t>(window_next_ - buffer_.get()); }
  void hold(std::span<const unsigned char> bytes, bool settled);
  void hand_over_what_is_taken();
  void open_window();
  void write_held();
  void write_to_host(std::span<const unsigned char> bytes);

  int fd_;
  bool terminal_;
  int terminal_fd_ = -1;
  bool gathering_ = true;
  Clock::time_point (*now_)();
  std::unique_ptr<unsigned char[]> buffer_;
  // The held bytes end at window_next_; one-byte writes may fill on up to
  // window_end_.
  unsigned char* window_next_ = nullptr;
  unsigned char* window_end_ = nullptr;
  // What a flush under way has written of the held bytes.
  std::size_t shown_ = 0;
  // When the held bytes began to wait, at the latest.
  Clock::time_point held_since_;
  bool settled_ = true;
  std::function<void()> before_flush_;
  Drawer drawer_;
  std::uint32_t drawn_ = 0;
  std::optional<TextOnlyGlyphs> glyphs_;
  std::string glyph_bytes_;  // what the last write came to as glyphs
};

}  // namespace dirarad
