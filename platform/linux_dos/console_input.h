// CON's input: the standard input, read ahead in large blocks so that DOS's
// one-byte reads of a character device are served without a host call each.
//
// A host read returns what is there: the program never waits for more
// input than the DOS read it serves needs, so a writer on the other side
// that waits for each echo still gets it. Before a host read that would
// wait, what was written is handed to the host (the caller's before_wait).
// A regular file is read at its own offset and left, when the program
// ends, where byte-by-byte reads would have left it, so that a script that
// reads on after the program finds the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/charset/typed_characters.h"
#include "platform/host/host_block.h"
#include "platform/terminal/late_cursor_report.h"
#include "platform/terminal/typed_lines.h"

namespace dirarad {

class ConsoleInput {
 public:
  static constexpr std::size_t kCapacity = kHostBlock;

  // before_wait hands what was written to the host. screen, when it gives
  // one, is where keys typed at the terminal of fd are drawn: the program
  // then takes the keys and edits the lines itself (typed_lines.h).
  ConsoleInput(int fd, std::function<void()> before_wait,
               std::function<TypedLineScreen*()> screen = {});
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  ~ConsoleInput();  // gives the offset and the terminal's modes back

  // The read-ahead block, taken before the run reads: false when the host
  // refuses it. Without it, the first read takes it.
  bool take_buffer();

  // A DOS read of CON: into filled as far as the input goes, fewer bytes
  // only at its end (0 there); -1 with errno when the host fails. At a
  // terminal each line ends in CR LF: the LF that the terminal hands over
  // with the line comes as CR LF.
  ssize_t read(std::span<unsigned char> into) {
    if (into.size() == 1 && read_one(into[0])) return 1;
    return read_more(into);
  }
  // A one-byte read served from the block; false when the block is spent.
  bool read_one(unsigned char& byte) {
    if (next_ == end_) return false;
    byte = block_[next_++];
    return true;
  }

  // One-byte reads until one delivers a byte of stop (1 to 4 values; it is
  // counted), the input ends or into is full: served from the block as a
  // run. The count read; the last read's value (0 at the end) or -1 with
  // errno.
  struct Reads {
    std::size_t count = 0;
    ssize_t last = 0;
  };
  Reads read_until(std::span<unsigned char> into, std::span<const unsigned char> stop);

  // What was read ahead and not yet served: what the next reads deliver
  // without a host read.
  std::span<const unsigned char> read_ahead() const { return {block_.get() + next_, end_ - next_}; }
  // The reads of the first count bytes of read_ahead, served at once.
  void serve(std::size_t count) { next_ += count; }

  // From now on each DOS read is one host read, once what was read ahead
  // is served: the input is a file that standard output writes too, and a
  // byte read ahead could be stale.
  void read_direct();

  // How far a regular file has been read (its offset after the last byte
  // served); 0 for any other input.
  std::uint64_t served() const { return regular_ ? block_offset_ + next_ : 0; }
  // A regular file counts as read only as far as it was at served: a write
  // made then has turned out to fail, and the run ends as it would have
  // there.
  void rewind(std::uint64_t served);

  // A regular file's offset set where byte-by-byte reads would have left
  // it; done on every way out of the program.
  void give_back_offset();

 private:
  ssize_t read_more(std::span<unsigned char> into);
  // Reads the next block once the last is served: its size, 0 at the end,
  // -1 with errno.
  ssize_t refill();
  // One host read of up to size bytes: what is there, 0 at the end, -1
  // with errno.
  ssize_t host_read(unsigned char* into, std::size_t size, std::uint64_t at);
  ssize_t read_waiting(unsigned char* into, std::size_t size);
  ssize_t terminal_read(unsigned char* into, std::size_t size);
  // The keys waiting edited, up to the end of a line or of the input.
  LineEditor::Outcome edit_keys(TypedLineScreen& screen);
  std::string as_code_page_437(std::string_view typed, bool at_the_end);

  int fd_;
  bool terminal_ = false;
  bool utf8_keys_ = false;      // a terminal in a locale whose character set is UTF-8
  TypedUtf8 characters_typed_;  // where the terminal edits the lines
  std::function<void()> before_wait_;
  bool regular_ = false;  // read with pread, the fd's own offset left alone till the end
  bool direct_ = false;
  // A terminal's bytes read and not yet served, its line ends as CR LF.
  std::string typed_;
  bool end_after_typed_ = false;  // the input ended after them
  std::function<TypedLineScreen*()> screen_;
  std::optional<LineEditor> editor_;  // once the program takes the keys
  std::string keys_;                  // taken and not yet edited
  LateReportFilter late_report_;
  bool watching_for_report_ = true;  // until the first line end
  std::uint64_t block_offset_ = 0;   // a regular file: the file offset of block_[0]
  std::uint64_t host_offset_ = 0;    // where the fd's own offset stands
  std::unique_ptr<unsigned char[]> block_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

}  // namespace dirarad
