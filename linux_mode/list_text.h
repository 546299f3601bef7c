// One tagline list file as the Linux mode hands it to the converter: its
// lines in code page 437, each ended by CR LF, whatever line ends (CR LF, a
// lone CR, a lone LF, in any mix) and character set it came in. The data
// ends at the file's end or at its first Ctrl-Z; its last line is ended
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The bytes given less the characters read: "…" as "..." adds two.
  std::int64_t length_change = 0;
};

class ListText {
 public:
  // noted_line is called with the line's number (from 1) as each line that
  // the conversion gave a '?' or a length of its own is ended.
  ListText(InputFile& input, const ListConversions& conversions,
           std::function<void(std::uint64_t, const LineNote&)> noted_line);

  // The next bytes into into, as many as it takes; 0 once the file's data
  // has ended. Raises HostFailure.
  std::size_t read(std::span<unsigned char> into);

  // The lines ended so far.
  std::uint64_t lines_ended() const { return line_ - 1; }

 private:
  std::size_t whole_lines(std::span<unsigned char> into);
  // The line from start, whose ASCII up to rest is already in into, made
  // whole there with its line end, when the read buffer holds its end and
  // into has room for it; done grows by what it took.
  bool utf8_rest_of_line(const unsigned char* start, const unsigned char* rest,
                         std::span<unsigned char> into, std::size_t& done);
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

  std::uint64_t line_ = 1;      // the line being converted
  std::size_t line_taken_ = 0;  // its bytes converted so far
  bool line_open_ = false;      // it has bytes
  LineNote line_note_;

  std::string converted_;
  // What is handed out next: bytes of the raw buffer as they are, the
  // converted text, or a line end.
  std::span<const unsigned char> pending_;
};

}  // namespace dirarad
