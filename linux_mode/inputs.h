// The user's files as the one input the converter reads in the Linux mode:
// tagline lists one after another, each line in code page 437 and ended by
// CR LF, no line end spanning two files; rumours files joined byte for
// byte. Each file is opened when its turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux_mode/input_file.h"
#include "linux_mode/list_encoding.h"
#include "linux_mode/list_text.h"

namespace dirarad {

// Where a tagline came from: the file (its name lives as long as the
// inputs), and its line or record from 1.
struct InputPlace {
  std::string_view file;
  std::uint64_t number = 0;
};

class Inputs {
 public:
  // whole_reads: a read goes on across the end of one file and the start
  // of the next until it has all it asked for (a record is read whole);
  // else it answers what the file gave.
  Inputs(std::vector<std::string> names, bool whole_reads);
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
  virtual ~Inputs() = default;

  // What comes next, as much as into takes (or as the file gives), across
  // the ends of files; 0 once the last has ended. Raises HostFailure.
  std::size_t read(std::span<unsigned char> into);
  // A tagline list's next line, taken whole, when the file being read has
  // it at once: see ListText::whole_line. Nothing for rumours files.
  virtual std::optional<std::span<const unsigned char>> whole_line() { return std::nullopt; }
  // A tagline list's next lines, taken whole at once: see
  // ListText::whole_lines. None for rumours files.
  virtual std::span<const WholeLine> whole_lines() { return {}; }

  // Where the tagline that the converter reads in its pass (from 0 over
  // all the files) comes from.
  virtual InputPlace place_of(std::uint64_t pass) const = 0;
  // What the conversion did to that tagline's line; asked of each pass in
  // turn.
  virtual LineNote note_of(std::uint64_t pass) = 0;

 protected:
  // The file whose turn has come, just opened.
  virtual void begin(InputFile& file) = 0;
  // What the file that began gives next: 0 once its data has ended, and
  // then it is closed.
  virtual std::size_t read_from(InputFile& file, std::span<unsigned char> into) = 0;

 private:
  std::vector<std::string> names_;
  bool whole_reads_;
  std::size_t next_ = 0;
  std::unique_ptr<InputFile> file_;
};

// The files' lines are the converter's taglines one for one: each line
// is one tagline.
class ListInputs final : public Inputs {
 public:
  ListInputs(std::vector<std::string> names, const ListConversions& conversions);
  // The file, and the line in it from 1.
  InputPlace place_of(std::uint64_t pass) const override;
  LineNote note_of(std::uint64_t pass) override;
  std::optional<std::span<const unsigned char>> whole_line() override {
    return text_ ? text_->whole_line() : std::nullopt;
  }
  std::span<const WholeLine> whole_lines() override {
    return text_ ? text_->whole_lines() : std::span<const WholeLine>();
  }

 private:
  void begin(InputFile& file) override;
  std::size_t read_from(InputFile& file, std::span<unsigned char> into) override;

  struct Start {
    std::string name;
    std::uint64_t tagline = 0;  // of the file's first line
  };
  ListConversions conversions_;
  std::unique_ptr<ListText> text_;
  std::uint64_t lines_before_ = 0;  // the lines of the files read whole
  std::vector<Start> starts_;
  std::deque<std::pair<std::uint64_t, LineNote>> notes_;  // of taglines not yet asked of
};

// Each pass reads a record; a rumours file's bytes are not converted.
class RumoursInputs final : public Inputs {
 public:
  explicit RumoursInputs(std::vector<std::string> names);
  // The record, from 0 in the joined files, named by the file that holds
  // its first byte and its number from 1 among the records that begin in
  // that file.
  InputPlace place_of(std::uint64_t pass) const override;
  LineNote note_of(std::uint64_t) override { return {}; }

 private:
  void begin(InputFile& file) override;
  std::size_t read_from(InputFile& file, std::span<unsigned char> into) override;

  struct Start {
    std::string name;
    std::uint64_t offset = 0;  // of the file's first byte in the joined files
  };
  std::uint64_t offset_ = 0;
  std::vector<Start> starts_;
};

}  // namespace dirarad
