// What the Linux mode says on standard error: warnings at a tagline's
// place as the run goes on, and the last lines of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "linux_mode/host_failure.h"
#include "linux_mode/inputs.h"

namespace dirarad {

class Messages {
 public:
  // quiet: no warnings, for a nightly job whose mail should come only when
  // it fails; errors are still said.
  explicit Messages(bool quiet);

  // "dirarad: FILE:NUMBER: " and what, a failure's line.
  void at(const InputPlace& place, std::string_view what);
  // The same as a warning.
  void warning(const InputPlace& place, std::string_view what);
  // A tagline dropped as longer than a record. length: its trimmed text's
  // bytes. The list's own count is told too where the conversion changed
  // it, so that a line the editor shows as 65 characters is not a mystery.
  void dropped(const InputPlace& place, std::size_t length, std::int64_t length_change);
  // A last line after the warnings before it.
  void last(std::string_view line);

  // A name or other text of the command line, as standard error may show
  // it.
  std::string shown(std::string_view name) const;
  bool utf8() const { return utf8_; }

 private:
  void begin(const InputPlace& place);

  bool utf8_;
  bool quiet_;
  StandardErrorLines lines_;
  std::string file_;        // of the last place told
  std::string shown_file_;  // as it was shown
};

}  // namespace dirarad
