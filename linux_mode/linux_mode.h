// The Linux mode: the converter for lists made and kept on Linux. Any
// Linux path, any line ends, UTF-8 or another character set, the tag file
// anywhere and replaced only when the run succeeds, errors said the Linux
// way. The tag file is what the DOS mode makes of the same list once its
// line ends are CR LF and its text code page 437: the same reader and
// record writer make it.
#pragma once

#include <span>
#include <string_view>

namespace dirarad {

// The whole run; answers the exit status: 0 on success, 1 on a failure,
// 2 for a command line the mode cannot take. A signal that ends the run
// ends the process.
int run_linux_mode(std::span<const std::string_view> arguments);

}  // namespace dirarad
