/*
 * Turns an encoding name into opened conversions, a refusal or a host error, at most one of the
 * last two being set.
 */
#include "linux_mode/list_encoding.h"

#include "dos/ascii_case.h"
#include "platform/charset/character_set.h"
#include "platform/charset/shown_name.h"

namespace dirarad {

Conversions conversions_for(const std::optional<std::string>& name) {
  Conversions c;
  const std::string set = name.value_or("auto");
  const auto is = [&set](std::string_view known) { return equal_ignoring_ascii_case(set, known); };
  std::string why;
  if (is("cp437") || is("ibm437")) {
    c.encoding = ListEncoding::kCp437;
    return c;
  }
  try {
    if (is("auto") || is("utf-8") || is("utf8")) {
      c.encoding = is("auto") ? ListEncoding::kAuto : ListEncoding::kUtf8;
      c.utf8 = Cp437Conversion::open("utf-8", why);
    } else {
      c.encoding = ListEncoding::kOther;
      c.other = Cp437Conversion::open(set, why);
      // UTF-8 is opened for another set too, but only once that set has opened: an empty utf8
      // below then means a refusal in either branch, and why still holds the reason of the open
      // that failed.
      if (c.other) c.utf8 = Cp437Conversion::open("utf-8", why);
    }
  } catch (const ConversionFailure& failure) {
    c.error = failure.error;
    return c;
  }
  if (!c.utf8) {
    c.refused = "character set '" + shown_name(set, character_set_is_utf8()) + "' refused: " + why;
  }
  return c;
}

}  // namespace dirarad
