// `dirarad --list`: tag files read back as a tagline list, one line a
// record, for a sysop who has lost the list a tag file came from or wants
// to edit it on Linux. The list goes to standard output as it is made, or
// to a file replaced as the Linux mode replaces its tag file.
#pragma once

#include <string_view>

#include "linux_mode/options.h"

namespace dirarad {

// The whole run; answers the exit status as run_linux_mode does. refused
// tells of a command line the mode cannot take and answers its status.
int run_tag_list(const LinuxOptions& options, int (*refused)(std::string_view wrong));

}  // namespace dirarad
