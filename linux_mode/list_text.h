// One tagline list file as the Linux mode hands it to the converter: its
// lines in code page 437, each ended by CR LF, whatever line ends (CR LF, a
// lone CR, a lone LF, in any mix) and character set it came in. The data
// ends at the file's end or at its first Ctrl-Z; its last line is ended
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linux_mode/input_file.h"
#include "linux_mode/list_encoding.h"

namespace dirarad {

// The first bytes of a line that auto looks at for well-formed UTF-8, and
// the most of a line converted at once.
inline constexpr std::size_t kLineLookAhead = 64 * 1024;

// What the conversion did to a line, for its warnings.
struct LineNote {
  bool question_mark = false;  // a character became '?'
  // The bytes given less the characters read: "…" as "..." adds two. Only
  // of a line longer than a record, the only one that can be dropped; 0
  // for the others.
  std::int64_t length_change = 0;
};

// A line of those taken at once: its text in code page 437, without its
// line end, and, for a text longer than a record, the line's length
// change as LineNote has it (0 for the others).
struct WholeLine {
  std::span<const unsigned char> text;
  std::int64_t length_change = 0;
};

class ListText {
 public:
  // noted_line is called with the line's number (from 1) as each line that
  // the conversion gave a '?', or a length of its own beyond a record's, is
  // ended.
  ListText(InputFile& input, const ListConversions& conversions,
           std::function<void(std::uint64_t, const LineNote&)> noted_line);

  // The next line's text without its line end, when it can be had at once
  // and the converter's reader would deliver it as it stands: the bytes
  // handed out so far end a line, the read buffer holds the line's end,
  // and its text holds no byte 0 and is no longer than the longest text.
  // Nearly every line is of that kind. Else nothing, and the line is for
  // read. What it answers stands until the next call. Raises HostFailure.
  std::optional<std::span<const unsigned char>> whole_line();
  // The lines ahead, converted at once, when whole_line could take the
  // first of them and the file is UTF-8: as many as the read buffer holds
  // whole up to its last LF (a block's worth and 1024 lines at most),
  // before any byte 0, Ctrl-Z or line longer than the longest text. None
  // when a character among them would become '?': those lines are
  // whole_line's, one at a time, for their warnings. They stand until the
  // next call; each text may be read for 80 bytes from its start. Raises
  // HostFailure.
  std::span<const WholeLine> whole_lines();
  // The next bytes into into, up to the end of the line they belong to
  // (so that the line after may be taken whole); 0 once the file's data
  // has ended. Raises HostFailure.
  std::size_t read(std::span<unsigned char> into);

  // The lines ended so far.
  std::uint64_t lines_ended() const { return line_ - 1; }

 private:
  std::span<const unsigned char> produce();
  bool fill();
  std::span<const unsigned char> convert(std::span<const unsigned char> text, bool final);
  void end_line();

  InputFile& input_;
  ListConversions conversions_;
  std::function<void(std::uint64_t, const LineNote&)> noted_line_;
  ListEncoding set_;  // the file's: kAuto until it is decided

  std::vector<unsigned char> raw_;
  std::size_t begin_ = 0, end_ = 0;
  bool input_ended_ = false;
  bool data_ended_ = false;
  bool started_ = false;
  bool skip_line_feed_ = false;    // a CR ended the last line: an LF after it is its
  bool line_end_pending_ = false;  // the CR LF of a line whose text was handed out

  std::uint64_t offset_ = 0;            // of raw_'s first byte in the file
  std::uint64_t one_at_a_time_to_ = 0;  // the offset up to which whole_lines takes none
  std::vector<WholeLine> whole_lines_;

  std::uint64_t line_ = 1;      // the line being converted
  std::size_t line_taken_ = 0;  // its bytes converted so far
  std::size_t line_given_ = 0;  // and the bytes they gave
  bool line_open_ = false;      // it has bytes
  LineNote line_note_;

  std::string converted_;
  std::vector<unsigned char> line_room_;  // a line that whole_line converted
  // What is handed out next: bytes of the raw buffer as they are, the
  // converted text, or a line end.
  std::span<const unsigned char> pending_;
};

}  // namespace dirarad
