// The user's files as the one input the converter reads in the Linux mode:
// tagline lists one after another, each line in code page 437 and ended by
// CR LF, no line end spanning two files; rumours files joined byte for
// byte. Each file is opened when its turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux_mode/input_file.h"
#include "linux_mode/linux_mode_dos.h"
#include "linux_mode/list_text.h"

namespace dirarad {

// Where a tagline came from: the file (its name lives as long as the
// inputs), and its line or record from 1.
struct InputPlace {
  std::string_view file;
  std::uint64_t number = 0;
};

// The files' lines are the converter's taglines one for one: each line
// is one tagline, counted from 0 over all the files.
class ListInputs final : public LinuxInput {
 public:
  ListInputs(std::vector<std::string> names, const ListConversions& conversions);
  std::size_t read(std::span<unsigned char> into) override;
  // Where the tagline comes from: its file, and its line in it from 1.
  InputPlace place_of_tagline(std::uint64_t tagline) const;
  // What the conversion did to the tagline's line; asked of each tagline
  // in turn.
  LineNote note_of(std::uint64_t tagline);

 private:
  struct Start {
    std::string name;
    std::uint64_t tagline = 0;  // of the file's first line
  };
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  ListConversions conversions_;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<ListText> text_;
  std::uint64_t lines_before_ = 0;  // the lines of the files read whole
  std::vector<Start> starts_;
  std::deque<std::pair<std::uint64_t, LineNote>> notes_;  // of taglines not yet asked of
};

class RumoursInputs final : public LinuxInput {
 public:
  explicit RumoursInputs(std::vector<std::string> names);
  std::size_t read(std::span<unsigned char> into) override;
  // The record, from 0 in the joined files, named by the file that holds
  // its first byte and its number from 1 among the records that begin in
  // that file.
  InputPlace place_of_record(std::uint64_t record) const;

 private:
  struct Start {
    std::string name;
    std::uint64_t offset = 0;  // of the file's first byte in the joined files
  };
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  std::unique_ptr<InputFile> file_;
  std::uint64_t offset_ = 0;
  std::vector<Start> starts_;
};

}  // namespace dirarad
