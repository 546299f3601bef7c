// Runs the built program with its descriptors set up as a test says, for
// the tests of what a run makes of the descriptors it starts with: each
// one closed, a file opened as the test says (the test keeps it open, so
// that it reads what the program wrote there even once the file has been
// deleted), or a pipe whose far end the test reads. Descriptors not named
// are standard input on the null device, standard output and error pipes
// to the test; every other descriptor of the test is closed in the program.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dirarad::testing {

struct Descriptor {
  enum class Kind { kClosed, kFile, kPipeToTest };
  int fd = -1;
  Kind kind = Kind::kClosed;
  std::filesystem::path file;  // kFile, relative to the run's directory
  int flags = 0;               // kFile: as open takes them
  bool deleted = false;        // kFile: removed once it is open
};

struct DescriptorRunResult {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string errors;  // standard error, unless it was set up otherwise
  // For each pipe, what came through it; for each file, its bytes when
  // the program had ended.
  std::map<int, std::string> received;
};

struct DescriptorRunSetup {
  std::filesystem::path directory;
  std::vector<Descriptor> descriptors;
  // Every file the program writes is cut here, so that a program that
  // writes without end stops.
  long file_size_limit = 16 * 1024 * 1024;
  std::optional<long> descriptor_limit;  // RLIMIT_NOFILE
};

// A run that does not end by itself within a minute is ended by SIGALRM,
// which a test sees as such.
DescriptorRunResult run_with_descriptors(const std::vector<std::string>& arguments,
                                         const DescriptorRunSetup& setup);

}  // namespace dirarad::testing
