// The DOS command tail that the program's arguments give, and the
// arguments of the Linux front door.
#pragma once

#include <string>
#include <string_view>

namespace dirarad {

// The arguments after the program name joined by single spaces, no quoting
// added, as much as a DOS command tail holds; a CR in an argument ends the
// tail there. In each argument every "/" is written as "\", since on Linux
// "/" separates the parts of a path and on DOS it began a switch; an
// argument that is a switch (one "/" and letters or digits only, spaces
// around it aside) stays as it is. "--help" alone gives the empty tail, the
// usage screen.
std::string command_tail_of(int argc, const char* const* argv);

// One "/" and one or more letters or digits, spaces around it aside: on
// DOS, a switch.
bool is_switch(std::string_view argument);

// Whether the arguments are this one word alone.
bool only_argument(int argc, const char* const* argv, std::string_view word);

}  // namespace dirarad
