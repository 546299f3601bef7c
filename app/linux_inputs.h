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
#include <vector>

#include "app/linux_list_text.h"
#include "app/linux_mode_dos.h"
#include "platform/input_file.h"

namespace dirarad {

// Where a tagline came from: the file, and its line or record from 1.
struct InputPlace {
  std::string file;
  std::uint64_t number = 0;
};

class ListInputs final : public LinuxInput {
 public:
  // question_mark is told of each line where a character became '?'.
  ListInputs(std::vector<std::string> names, const ListConversions& conversions,
             std::function<void(const InputPlace&)> question_mark);
  std::size_t read(std::span<unsigned char> into) override;
  // The line that the bytes read last belong to.
  InputPlace place() const;

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  ListConversions conversions_;
  std::function<void(const InputPlace&)> question_mark_;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<ListText> text_;
  std::string name_;  // of the file read last
  std::uint64_t line_ = 0;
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
