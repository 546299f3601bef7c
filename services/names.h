// File names and device names: every name handed to the open passes here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dirarad {

struct Run;

// The device code of a device name ("KYBD:" is -1 ... "PIPE:" is -9), or 0
// for a file name.
std::int8_t device_test(std::string_view name);

struct NormalisedName {
  std::string name;  // drive, ":", a path from the root; at most 129 bytes
  bool wildcard_in_last_part = false;
};

// The full, upper-cased drive-and-path form of a file name, shaped to eight
// plus three. Raises 64 for a name that cannot be one, 68 for a relative
// name on a drive that DOS does not know.
NormalisedName normalise(Run& run, std::string_view name);

}  // namespace dirarad
