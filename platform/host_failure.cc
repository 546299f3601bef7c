/*
 * Words a host failure as one line and puts text on standard error. StandardErrorLines gathers
 * text and passes it on in one piece through write_standard_error.
 */
#include "platform/host_failure.h"

#include <cstring>
#include <locale.h>

#include "platform/host_io.h"
#include "platform/shown_name.h"

namespace dirarad {

std::string host_failure_line(const HostFailure& failure, bool utf8) {
  std::string text = "dirarad: " + shown_name(failure.name, utf8) + ": ";
  // The C locale keeps the wording the same under any user's locale; newlocale can fail too, and
  // then the bare number stands in.
  if (locale_t c = host::newlocale(LC_ALL_MASK, "C", nullptr); c != nullptr) {
    text += strerror_l(failure.error, c);
    host::freelocale(c);
  } else {
    text += "error " + std::to_string(failure.error);
  }
  return text + "\n";
}

}  // namespace dirarad

namespace dirarad {

void write_standard_error(std::string_view line) {
  (void)host::write_all(2, {reinterpret_cast<const unsigned char*>(line.data()), line.size()});
}

}  // namespace dirarad

namespace dirarad {

namespace {

constexpr std::size_t kHeldMessages = 16 * 1024;

}  // namespace

void StandardErrorLines::write(std::string_view line) {
  held_ += line;
  // Text below the limit stays held until a later write or a flush.
  if (held_.size() >= kHeldMessages) flush();
}

void StandardErrorLines::flush() {
  write_standard_error(held_);
  held_.clear();
}

}  // namespace dirarad
