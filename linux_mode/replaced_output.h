// The tag file of the Linux mode, replaced only by a run that succeeds: the
// records go to a new file beside the output, which takes the output's
// place at the end; a run that fails, or a signal that ends it, leaves the
// old output as it was and removes the new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "linux_mode/held_fd.h"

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
  // Before any input is read: the output reached as the run follows names
  // (linux_mode/path_walk.h), and the new file made beside it, or, for an
  // output that is not a regular file, that output opened for writing,
  // never waiting (a FIFO without a reader is refused at once). "-" is
  // standard output, and a descriptor link of the run is its descriptor:
  // written at its offset, without truncation, as standard output is.
  // Those and an output that is not a regular file get the records once
  // they are all written, from an unnamed temporary file. Raises
  // HostFailure, naming the output.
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
  // Whether what is written reaches a terminal.
  bool is_terminal() const { return terminal_; }

 private:
  // Records gathered for fd, which was opened for writing.
  void gather_for(int fd);
  // The descriptor of the run, unless it was opened for reading only.
  void gather_for_descriptor(int fd);
  // The output that is not a regular file, opened by its name in directory.
  void gather_for_opened(const HeldFd& directory, const std::string& base, int flags);
  // old: the status of the file it replaces, if any.
  void make_new_file(const struct stat* old);
  void flush();
  void copy_to_output();
  // The new file closed and, unless it took the output's place, removed.
  void discard();

  std::string name_;
  HeldFd directory_;            // that holds the output, for a new file beside it
  std::string directory_text_;  // its path, as the walk read it
  std::string base_;            // the output's name in it
  std::string new_file_;        // beside the output, until it is renamed or removed
  HeldFd records_;              // the new file, or the unnamed temporary file
  bool gathered_ = false;       // the records are copied to out_ at the end
  int out_ = -1;
  HeldFd opened_out_;  // out_, when the run opened it
  bool terminal_ = false;
  bool committed_ = false;
  std::vector<unsigned char> buffer_;
  std::uint64_t written_ = 0;          // to the new file
  std::uint64_t started_writing_ = 0;  // to the disk, as far as it is asked
};

}  // namespace dirarad
