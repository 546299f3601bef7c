// The tag file of the Linux mode, replaced only by a run that succeeds: the
// records go to a new file beside the output, which takes the output's
// place at the end; a run that fails, or a signal that ends it, leaves the
// old output as it was and removes the new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dirarad {

inline constexpr std::string_view kStandardOutputName = "-";

// A write to standard output or a FIFO whose reader has gone.
struct ClosedPipe {};

// In the working directory, the entry whose name upper-cased (a-z only)
// is VARO.TAG: an exact VARO.TAG first, else the first in byte order, else
// a new VARO.TAG.
std::string default_output_name();

class ReplacedOutput {
 public:
  // The output's links followed to the file, and the new file made, before
  // any input is read. "-" is standard output; it and an output that is
  // not a regular file get the records once they are all written, from an
  // unnamed temporary file. Raises HostFailure, naming the output.
  explicit ReplacedOutput(std::string name);
  ReplacedOutput(const ReplacedOutput&) = delete;
  ReplacedOutput& operator=(const ReplacedOutput&) = delete;
  ~ReplacedOutput();

  void write(std::span<const unsigned char> bytes);
  // The records on the disk and in the old output's place; from then on a
  // signal ends the run as the success it is. Raises HostFailure, or
  // ClosedPipe.
  void commit();

  const std::string& name() const { return name_; }
  // Whether what is written reaches a terminal: standard output, or an
  // output that is not a regular file, one when it is opened. Raises
  // HostFailure when such an output cannot be opened.
  bool is_terminal() const;

 private:
  void flush();
  void copy_to_output();
  // The new file closed and, unless it took the output's place, removed.
  void discard();

  std::string name_;
  std::string target_;     // the file the output's links lead to
  std::string directory_;  // the target's directory
  std::string new_file_;   // beside the target, until it is renamed or removed
  bool gathered_ = false;  // standard output or not a regular file
  int fd_ = -1;            // the new file
  bool committed_ = false;
  std::vector<unsigned char> buffer_;
  std::uint64_t written_ = 0;          // to the new file
  std::uint64_t started_writing_ = 0;  // to the disk, as far as it is asked
};

}  // namespace dirarad
