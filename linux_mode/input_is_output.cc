/*
 * Finds whether an input and the output are one file by comparing identities taken from their
 * status, not their names. Each name is resolved to a status first, and a name that gives none, or
 * gives a character device or socket, has no identity and so matches nothing.
 */
#include "linux_mode/input_is_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linux_mode/host_failure.h"
#include "linux_mode/input_file.h"
#include "linux_mode/path_walk.h"
#include "linux_mode/replaced_output.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/file_identity.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

bool status_of(const std::string& name, int standard_fd, struct stat& status) {
  if (name == kStandardInputName) {
    // The caller picks the descriptor that "-" means: standard input for an input, standard output
    // for the output.
    return open_at_start(standard_fd) && host::fstat(standard_fd, &status) == 0;
  }
  const WalkedPath walked = walk_path(name);
  switch (walked.kind) {
    case WalkedPath::Kind::kDescriptor:
      return host::fstat(walked.descriptor, &status) == 0;
    case WalkedPath::Kind::kProcLink:
      // Flags of 0 make fstatat follow the link, so the status is that of the file behind it.
      return host::fstatat(walked.directory.get(), walked.base.c_str(), &status, 0) == 0;
    case WalkedPath::Kind::kFile:
      status = walked.status;
      return walked.exists;
  }
  return false;
}

std::optional<FileIdentity> file_reached(const std::string& name, int standard_fd) {
  struct stat status;
  try {
    if (!status_of(name, standard_fd, status)) return std::nullopt;
  } catch (const HostFailure&) {
    return std::nullopt;
  }
  if (S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)) return std::nullopt;
  return identity_of(status);
}

}  // namespace

std::optional<std::string> input_that_is_output(std::span<const std::string> inputs,
                                                const std::string& output) {
  const auto out = file_reached(output, STDOUT_FILENO);
  if (!out) return std::nullopt;
  for (const std::string& input : inputs) {
    // The output has an identity by now, so an input without one compares unequal.
    if (file_reached(input, STDIN_FILENO) == out) return input;
  }
  return std::nullopt;
}

}  // namespace dirarad
