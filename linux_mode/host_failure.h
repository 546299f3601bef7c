// A host call of the Linux mode that failed: the name it was made on and
// the errno it failed with, for the one line that ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dirarad {

struct HostFailure {
  std::string name;  // as the user gave it
  int error = 0;
};

// "dirarad: NAME: " and the C library's text of the error, in English,
// whatever the user's locale.
std::string host_failure_line(const HostFailure& failure, bool utf8);

}  // namespace dirarad

namespace dirarad {

// One message on standard error, as far as it takes it: a failure to write
// it changes nothing.
void write_standard_error(std::string_view line);

// A text asked for (a help or a version) on standard output: 0 when it is
// written whole, else 1 with "dirarad: write error: " and the C library's
// text on standard error, as a script must see that it got nothing.
int write_asked_text(std::string_view text);

// Messages on standard error gathered into larger writes (a list can bring
// a warning a line), all written by flush and at the latest as it goes.
class StandardErrorLines {
 public:
  StandardErrorLines() = default;
  StandardErrorLines(const StandardErrorLines&) = delete;
  StandardErrorLines& operator=(const StandardErrorLines&) = delete;
  ~StandardErrorLines() { flush(); }

  // Parts of the line being made, then its end.
  void add(std::string_view text) { held_ += text; }
  void add(std::uint64_t number);
  void end_line();
  void flush();

 private:
  std::string held_;
};

}  // namespace dirarad
