// An input of the Linux mode: a Linux path opened for reading only (never
// created), or standard input for "-".
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace dirarad {

inline constexpr std::string_view kStandardInputName = "-";

class InputFile {
 public:
  // Raises HostFailure when the file cannot be opened.
  explicit InputFile(std::string name);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // What the file gives next, 0 at its end; raises HostFailure.
  std::size_t read(std::span<unsigned char> into);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = 0;  // standard input's unless the file was opened
  bool opened_ = false;
};

}  // namespace dirarad
