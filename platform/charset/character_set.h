// The character set of the user's locale, which decides how glyphs and
// names reach a terminal.
#pragma once

namespace dirarad {

// The locale's character set (LC_ALL, else LC_CTYPE, else LANG) is UTF-8.
bool character_set_is_utf8();

}  // namespace dirarad
