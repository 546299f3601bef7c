// DOS names on the host: drive C: is the host's root, its current
// directory the working directory, and a name reaches a host entry part by
// part without regard to the case of a-z, long names included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux_dos/host_errors.h"

namespace dirarad {

// The host is one drive, C:, whose root is the host's root directory.
inline constexpr char kOnlyDriveLetter = 'C';

// The devices that DOS keeps for itself; the LPT and COM ones in order.
enum class DosDevice {
  kNone,
  kCon,
  kNul,
  kAux,
  kPrn,
  kCom1,
  kCom2,
  kCom3,
  kCom4,
  kLpt1,
  kLpt2,
  kLpt3
};

// The device whose name is the base name (before the first ".") of part.
DosDevice reserved_device(std::string_view part);

// The current directory of C: as DOS reports it: the working directory,
// "\" between its parts, a-z upper-cased, no leading separator, "" at the
// root; nothing when the host cannot tell where it is.
std::optional<std::string> dos_current_directory();

// Where a DOS name leads on the host.
struct HostName {
  DosFailure failure;  // error 0 when the name leads somewhere
  DosDevice device = DosDevice::kNone;
  // The host path of the entry that the last part matched, or of the one a
  // create makes, spelt as the last part is.
  std::string path;
  bool exists = false;  // the last part matched an entry
};

// Resolves a name as DOS is given it ("C:\WORK\VARO.TAG", ended at its
// first byte 0). Each part names the entry of its host directory that has
// its exact spelling, else the one matching_entry finds by the entries'
// names (equal once upper-cased, shaped to it, or its short alias); a part
// ending with "." names the part without it. Path not found for an empty
// part, a wildcard in a directory part, a directory part that matches
// nothing or is no directory, and another drive; file not found for a
// wildcard in the last part. A last part that matches nothing is spelt as
// it is, for a create. The host follows symbolic links on the way.
HostName resolve_dos_name(std::string_view name);

}  // namespace dirarad
