// A file name as a message on standard error shows it: a name is the user's
// data, and no byte of it may reach a terminal as a control.
#pragma once

#include <string>
#include <string_view>

namespace dirarad {

// name with every byte below 32, byte 127 and every byte outside a
// well-formed UTF-8 sequence of a non-control character written as \xHH
// (C1 controls, U+0080 to U+009F, are controls too). Where the terminal's
// character set is not UTF-8 (utf8 false), every byte above 127 is so
// written as well.
std::string shown_name(std::string_view name, bool utf8);

}  // namespace dirarad
