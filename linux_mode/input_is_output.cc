#include "linux_mode/input_is_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "linux_mode/input_file.h"
#include "linux_mode/replaced_output.h"
#include "platform/host/file_identity.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

std::optional<FileIdentity> file_reached(const std::string& name, bool standard, int standard_fd) {
  struct stat status;
  const int result =
      standard ? host::fstat(standard_fd, &status) : host::stat(name.c_str(), &status);
  if (result != 0 || S_ISCHR(status.st_mode)) return std::nullopt;
  return identity_of(status);
}

}  // namespace

std::optional<std::string> input_that_is_output(std::span<const std::string> inputs,
                                                const std::string& output) {
  const auto out = file_reached(output, output == kStandardOutputName, STDOUT_FILENO);
  if (!out) return std::nullopt;
  for (const std::string& input : inputs) {
    if (file_reached(input, input == kStandardInputName, STDIN_FILENO) == out) return input;
  }
  return std::nullopt;
}

}  // namespace dirarad
