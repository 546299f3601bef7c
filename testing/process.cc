/*
 * Runs the built program in a forked child whose streams, limits and user follow the options, and
 * gathers its output, errors and way of ending. The argument and environment lists are ready
 * before the fork; the child then sets up its fds, directory, limits and user, in that order, and
 * reports a failed step through the launch object. The parent closes its copies of the child's
 * pipe ends, then feeds input and reads errors on two threads while it reads output itself, so
 * that no full pipe can stall the program.
 */
#include "testing/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "dos/dos_name_rules.h"
#include "testing/owned_fd.h"
#include "testing/waiting.h"

namespace dirarad::testing {

// A write may take only part of the bytes, so the loop goes on from where the last one stopped. An
// error other than EINTR, such as EPIPE from a reader that has gone, ends it quietly and drops the
// rest.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The end of a pipe comes only when its last write end is closed, so a caller must first close its
// own copy or this blocks for good. An error ends the reading too, and what came before it is
// returned.
std::string read_all(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

namespace {

// A step of the child that failed: the launcher's to report, else the
// child ends with status 126.
[[noreturn]] void step_failed(const ChildLaunch* launch, const char* step) {
  if (launch != nullptr) launch->failed(step);
  // _exit, not exit: the child holds copies of the test's stdio buffers and exit handlers, which
  // must not be flushed or run a second time.
  _exit(126);
}

void limit_resource(int resource, std::optional<long> limit, const ChildLaunch* launch) {
  if (!limit) return;
  // The hard limit goes down with the soft one, so an unprivileged program cannot raise it again.
  const rlimit both{static_cast<rlim_t>(*limit), static_cast<rlim_t>(*limit)};
  if (setrlimit(resource, &both) != 0) step_failed(launch, "set a resource limit");
}

}  // namespace

void set_up_child(const ChildSetup& setup, const ChildLaunch* launch) {
  if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) {
    step_failed(launch, "enter the working directory");
  }
  limit_resource(RLIMIT_FSIZE, setup.file_size_limit, launch);
  limit_resource(RLIMIT_AS, setup.address_space_limit, launch);
  if (setup.no_core_dump) limit_resource(RLIMIT_CORE, 0, launch);
}

bool has_ended(pid_t child) {
  siginfo_t info{};
  // WNOWAIT leaves the child for the later waitpid. While it still runs, WNOHANG also returns 0
  // but leaves si_pid at 0, so the pid has to be compared as well.
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// The pointers lead into the strings themselves, so the vector must outlive the list and must not
// grow or change while the list is in use.
std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

RunOptions run_in(const TempDir& dir) {
  RunOptions options;
  options.directory = dir.path();
  return options;
}

// "/tmp/long_name.text" becomes "C:\TMP\LONG_NAME.TEXT": the parts are not shaped to 8.3 here, as
// normalised_name_in does.
std::string dos_name_of(const std::filesystem::path& path) {
  std::string name = dos_upper_cased("C:" + path.string());
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::filesystem::path dirarad_binary() { return DIRARAD_BINARY; }

std::filesystem::path dirarad_write_through_binary() {
#ifdef DIRARAD_WRITE_THROUGH_BINARY
  return DIRARAD_WRITE_THROUGH_BINARY;
#else
  // Without a separate build set at compile time, the ordinary program stands in.
  return DIRARAD_BINARY;
#endif
}

RunResult run_dirarad(const std::vector<std::string>& arguments, const RunOptions& options) {
  // A program that leaves its input unread must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  OwnedPipe out_pipe = owned_pipe();
  OwnedPipe err_pipe = owned_pipe();
  OwnedPipe in_pipe = owned_pipe();
  std::string binary =
      (options.write_through ? dirarad_write_through_binary() : dirarad_binary()).string();
  // Another user may not reach the build directory (under /root, say): it
  // runs a copy that it can.
  if (options.user) {
    // Static, so later runs in this process find the copy by its file name and need not make it
    // again.
    static const TempDir copies;
    const std::filesystem::path copy = copies / std::filesystem::path(binary).filename();
    if (!std::filesystem::exists(copy)) {
      std::filesystem::copy_file(binary, copy);
      std::filesystem::permissions(
          copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    }
    binary = copy.string();
  }
  std::vector<std::string> args = options.wrapper;
  args.push_back(binary);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = exec_list(args);
  std::vector<std::string> env = options.environment;
  // The test's own environment is not passed on; the program gets the caller's entries and this
  // one.
  env.emplace_back("PATH=/usr/bin:/bin");
  std::vector<char*> envp = exec_list(env);

  // The user's group, looked up before the fork: the look-up is not safe
  // in a child of a process with threads.
  gid_t group = 0;
  if (options.user) {
    const passwd* pw = getpwuid(*options.user);
    group = pw != nullptr ? pw->pw_gid : *options.user;
  }

  ChildLaunch launch;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // fd as the target, open across the exec.
    const auto as = [&](int fd, int target, const char* step) {
      launch.checked(fd, step);
      // dup2 clears close-on-exec on the new fd, but does nothing when both numbers are the same;
      // then the flag has to be cleared by hand, or the exec would close the stream.
      launch.checked(fd == target ? fcntl(fd, F_SETFD, 0) : dup2(fd, target), step);
    };
    if (!options.standard_input_file.empty()) {
      as(::open(options.standard_input_file.c_str(), O_RDONLY | O_CLOEXEC), STDIN_FILENO,
         "open the file for standard input");
    } else if (options.standard_input) {
      as(in_pipe.read.get(), STDIN_FILENO, "take the pipe as standard input");
    } else {
      as(::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO, "open /dev/null");
    }
    if (!options.standard_output_file.empty()) {
      as(::open(
             options.standard_output_file.c_str(),
             O_WRONLY | O_CREAT | O_CLOEXEC | (options.append_standard_output ? O_APPEND : O_TRUNC),
             0666),
         STDOUT_FILENO, "open the file for standard output");
    } else if (options.close_standard_output) {
      ::close(STDOUT_FILENO);
    } else if (options.standard_output_to_closed_pipe) {
      int dead[2];
      launch.checked(pipe2(dead, O_CLOEXEC), "make a pipe");
      ::close(dead[0]);
      // The read end is closed already, so writes fail with EPIPE. SIGPIPE, ignored above, stays
      // ignored across an exec, so it does not end a program that leaves it alone.
      as(dead[1], STDOUT_FILENO, "take a closed pipe as standard output");
    } else {
      as(out_pipe.write.get(), STDOUT_FILENO, "take the pipe as standard output");
      if (options.slow_non_blocking_output) {
        // A pipe usually holds 65536 bytes on Linux; at 4096 a short output is enough to fill it.
        launch.checked(fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096), "shrink the pipe");
        const int flags = launch.checked(fcntl(STDOUT_FILENO, F_GETFL), "read the pipe's flags");
        launch.checked(fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK),
                       "make the pipe non-blocking");
      }
    }
    if (options.close_standard_error) {
      ::close(STDERR_FILENO);
    } else {
      as(err_pipe.write.get(), STDERR_FILENO, "take the pipe as standard error");
    }
    // Done before the change of user, so the directory is entered with the test's own rights.
    set_up_child({options.directory, options.file_size_limit, options.signal_on_output.has_value(),
                  options.address_space_limit},
                 &launch);
    if (options.user) {
      // The groups go first and the user last: once root is given up, setgroups and setgid would
      // be refused.
      launch.checked(setgroups(0, nullptr), "drop the groups");
      launch.checked(setgid(group), "take the user's group");
      launch.checked(setuid(*options.user), "become the user");
    }
    // execve searches no PATH, so a wrapper has to be named by its path; with one, args[0] is the
    // wrapper and the program is among its arguments.
    execve(args[0].c_str(), argv.data(), envp.data());
    launch.failed("run the program");
  }
  launch.wait_for_exec(pid);
  // While the parent held these write ends, its readers would never see the end of the output. The
  // read end goes too, so that the feeder gets EPIPE instead of blocking once the program has
  // gone.
  out_pipe.write.reset();
  err_pipe.write.reset();
  in_pipe.read.reset();
  std::thread feeder([&] {
    if (options.standard_input) write_all(in_pipe.write.get(), *options.standard_input);
    // This close gives the program the end of its input.
    in_pipe.write.reset();
  });
  std::string errors;
  std::thread error_reader([&] { errors = read_all(err_pipe.read.get()); });
  RunResult result;
  if (options.slow_non_blocking_output) {
    // Nothing is read until the program has filled the pipe and waits
    // for room in it (or has ended without).
    wait_until([&] { return waits_for_room(pid, out_pipe.read.get()) || has_ended(pid); });
  }
  if (options.signal_on_output) {
    char buffer[65536];
    ssize_t n = 0;
    while (result.output.size() < options.signal_after_bytes) {
      n = ::read(out_pipe.read.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
    // n is above 0 only if enough bytes came: with a threshold of 100, two reads of 60 lead here,
    // while an output that ends at 60 leaves n at 0 and sends nothing. The child is reaped further
    // down, so pid still names it even if it has just ended.
    if (n > 0) kill(pid, *options.signal_on_output);
  }
  result.output += read_all(out_pipe.read.get());
  // The thread writes errors, so the string may be moved out only after this join.
  error_reader.join();
  feeder.join();
  out_pipe.read.reset();
  err_pipe.read.reset();
  result.errors = std::move(errors);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::filesystem::path host_fault_shim() { return DIRARAD_HOST_FAULT_SHIM; }

bool can_mount_file_systems() {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare")) return false;
  const TempDir probe;
  const std::string command = "/usr/bin/unshare -m /bin/sh -c 'mount -t tmpfs none " +
                              probe.path().string() + "' >/dev/null 2>&1";
  // Tried for real, since root in a container may lack the right to mount. The mount lives in the
  // shell's own namespace and goes with it, so there is nothing to unmount.
  return std::system(command.c_str()) == 0;
}

std::optional<uid_t> unprivileged_user() {
  if (const passwd* pw = getpwnam("nobody")) return pw->pw_uid;
  return std::nullopt;
}

}  // namespace dirarad::testing
