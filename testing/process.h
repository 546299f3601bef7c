// Runs the built program as a real process, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "testing/child_launch.h"
#include "testing/temp_dir.h"

namespace dirarad::testing {

struct RunOptions {
  std::filesystem::path directory;             // the working directory
  std::optional<std::string> standard_input;   // else /dev/null
  std::filesystem::path standard_input_file;   // read from this file instead
  std::filesystem::path standard_output_file;  // written to this file (truncated) instead
  bool append_standard_output = false;         // ... added to its end instead
  // Standard output a small pipe left non-blocking, read only once the
  // program has filled it and waits for room.
  bool slow_non_blocking_output = false;
  std::vector<std::string> environment;     // entries added to a clean environment
  std::optional<long> file_size_limit;      // RLIMIT_FSIZE in bytes
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes
  std::optional<uid_t> user;                // run as this user (and its group)
  bool close_standard_output = false;
  bool close_standard_error = false;
  bool standard_output_to_closed_pipe = false;
  // A command the program runs under, such as valgrind and its options.
  std::vector<std::string> wrapper;
  // Sent to the program once this many bytes of its output have arrived.
  std::optional<int> signal_on_output;
  std::size_t signal_after_bytes = 1;
  // The build that writes every record through as it comes.
  bool write_through = false;
};

// Every byte written to fd, as far as it takes them; and what fd gives
// until its end.
void write_all(int fd, std::string_view bytes);
std::string read_all(int fd);

// What a launcher's child sets before it runs the program: its working
// directory (none: the test's own), a file-size limit, and, in a child that
// the test is to end by a signal, no core file, which SIGQUIT would
// otherwise leave wherever core dumps are allowed. A step that fails is
// the launch's failure, or without one ends the child with status 126.
struct ChildSetup {
  std::filesystem::path directory;
  std::optional<long> file_size_limit;  // RLIMIT_FSIZE in bytes
  bool no_core_dump = false;
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes
};
void set_up_child(const ChildSetup& setup, const ChildLaunch* launch = nullptr);

// Whether the child has ended; it is left to be reaped.
bool has_ended(pid_t child);

// Arguments or environment entries as execve takes them: pointers into
// strings, then a null.
std::vector<char*> exec_list(std::vector<std::string>& strings);

// Options that run the program in the directory.
RunOptions run_in(const TempDir& dir);

// A host path as DOS is given it: C:, "\" between the parts, a-z
// upper-cased.
std::string dos_name_of(const std::filesystem::path& path);

struct RunResult {
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
};

// The path of the built program, and of the build that writes every
// record through.
std::filesystem::path dirarad_binary();
std::filesystem::path dirarad_write_through_binary();

RunResult run_dirarad(const std::vector<std::string>& arguments, const RunOptions& options);

// The LD_PRELOAD library that makes the host's pwrite and pread on one file
// fail as its SHIM_ settings say.
std::filesystem::path host_fault_shim();

// Whether this process may mount a tmpfs in a mount namespace of its own
// (root with the right to make one), for the tests of file systems.
bool can_mount_file_systems();

// An unprivileged user to run as, for tests of the host's permission checks:
// "nobody" where the system has it.
std::optional<uid_t> unprivileged_user();

}  // namespace dirarad::testing
