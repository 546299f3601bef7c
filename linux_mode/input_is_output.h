// The Linux mode's guard for the user's lists: an output that is one of
// the inputs (by another path, through a link, by a descriptor, or by the
// same name) would replace the list with its own tag file.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace dirarad {

// The first input that is the host file the output reaches (device and
// inode, links followed as the run follows them; "-" and a descriptor
// link by their descriptor: "-" is standard input, or for the output
// standard output). A name that cannot be followed is no match: its open
// tells why later. Character devices (a terminal, the null device) and
// sockets hold no file to lose and are never compared.
std::optional<std::string> input_that_is_output(std::span<const std::string> inputs,
                                                const std::string& output);

}  // namespace dirarad
