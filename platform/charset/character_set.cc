/*
 * Asks the environment's locale for its codeset name, leaving the process's own locale as it is.
 */
#include "platform/charset/character_set.h"

#include <langinfo.h>
#include <locale.h>
#include <string>

#include "dos/ascii_case.h"
#include "platform/host/host_io.h"

namespace dirarad {

bool character_set_is_utf8() {
  const locale_t locale = host::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  std::string letters;
  for (const char* c = nl_langinfo_l(CODESET, locale); *c != '\0'; ++c) {
    // So "utf-8" and "UTF8" both compare as "UTF8".
    if (*c == '-') continue;
    letters += static_cast<char>(ascii_upper(static_cast<unsigned char>(*c)));
  }
  // Freed only after the loop: the codeset name may live in the locale.
  host::freelocale(locale);
  return letters == "UTF8";
}

}  // namespace dirarad
