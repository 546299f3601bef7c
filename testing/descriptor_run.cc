/*
 * Starts the built program on chosen descriptors and collects what it writes to them. In the
 * parent, prepare opens the program's and the test's end of what is asked for; after the fork,
 * run_program puts the program's ends on their numbers and execs. The parent meanwhile drops its
 * copies of those ends, empties the pipes, reaps the child and last reads the files back. The
 * order matters: a pipe ends once no process holds its write end, and a child blocked on a full
 * pipe would not exit.
 */
#include "testing/descriptor_run.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/owned_fd.h"
#include "testing/process.h"

namespace dirarad::testing {

namespace {

constexpr int kHighestClosed = 1024;
// Copies numbered from here up lie outside the range 0 to 1024 that run_program closes.
constexpr int kMovedAbove = kHighestClosed + 1;

// A descriptor as the program is to have it: the test's end of it.
struct Prepared {
  int fd = -1;
  Descriptor::Kind kind = Descriptor::Kind::kClosed;
  OwnedFd program_end;  // what the program gets
  OwnedFd test_end;     // the pipe's far end, or the file as the test keeps it
};

std::vector<Prepared> prepare(const DescriptorRunSetup& setup) {
  std::vector<Descriptor> wanted = setup.descriptors;
  const auto named = [&](int fd) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [fd](const Descriptor& d) { return d.fd == fd; });
  };
  if (!named(0)) wanted.push_back({0, Descriptor::Kind::kFile, "/dev/null", O_RDONLY, false});
  for (const int fd : {1, 2}) {
    if (!named(fd)) wanted.push_back({fd, Descriptor::Kind::kPipeToTest, {}, 0, false});
  }
  std::vector<Prepared> prepared;
  for (const Descriptor& d : wanted) {
    Prepared p;
    p.fd = d.fd;
    p.kind = d.kind;
    if (d.kind == Descriptor::Kind::kFile) {
      const std::filesystem::path path = d.file.is_absolute() ? d.file : setup.directory / d.file;
      p.program_end = OwnedFd(::open(path.c_str(), d.flags | O_CLOEXEC, 0666));
      if (p.program_end.get() < 0) throw std::runtime_error("cannot open " + path.string());
      // A second open, so that the test's end has an offset of its own and still reaches the data
      // after the unlink.
      p.test_end = OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (d.deleted) ::unlink(path.c_str());
    } else if (d.kind == Descriptor::Kind::kPipeToTest) {
      OwnedPipe pipe = owned_pipe();
      p.program_end = std::move(pipe.write);
      p.test_end = std::move(pipe.read);
    }
    prepared.push_back(std::move(p));
  }
  return prepared;
}

[[noreturn]] void run_program(const std::vector<std::string>& arguments,
                              const DescriptorRunSetup& setup, std::vector<Prepared>& prepared) {
  // Moved out of the way first, so that no descriptor set up takes the
  // number of one still to be moved.
  std::vector<std::pair<int, int>> moves;
  for (const Prepared& p : prepared) {
    if (p.kind != Descriptor::Kind::kClosed) {
      moves.emplace_back(::fcntl(p.program_end.get(), F_DUPFD_CLOEXEC, kMovedAbove), p.fd);
    }
  }
  // This closes the originals too; the moved copies lie above the range and last until the exec,
  // which closes them.
  for (int fd = 0; fd <= kHighestClosed; ++fd) ::close(fd);
  for (const auto& [from, to] : moves) {
    // dup2 leaves close-on-exec off the new descriptor, so it outlives the exec. A failed fcntl
    // has left -1 in from, which dup2 refuses as well.
    if (::dup2(from, to) < 0) _exit(125);
  }
  set_up_child({setup.directory, setup.file_size_limit, false, std::nullopt});
  // Set after the moves: under a limit of, say, 20 the copies from 1025 up could not be made.
  if (setup.descriptor_limit) {
    const rlimit both{static_cast<rlim_t>(*setup.descriptor_limit),
                      static_cast<rlim_t>(*setup.descriptor_limit)};
    setrlimit(RLIMIT_NOFILE, &both);
  }
  // A pending alarm carries over the exec, so it is the program that is timed.
  alarm(60);
  std::vector<std::string> args{dirarad_binary().string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  std::vector<char*> argv = exec_list(args);
  std::vector<char*> envp = exec_list(env);
  execve(args[0].c_str(), argv.data(), envp.data());
  _exit(127);
}

// Everything the pipes bring until each has ended.
void read_pipes(std::vector<Prepared>& prepared, DescriptorRunResult& result) {
  std::vector<pollfd> open;
  std::vector<int> fds;
  for (Prepared& p : prepared) {
    if (p.kind != Descriptor::Kind::kPipeToTest) continue;
    open.push_back({p.test_end.get(), POLLIN, 0});
    fds.push_back(p.fd);
  }
  std::size_t left = open.size();
  while (left > 0) {
    // The pipes are polled together: reading one to its end first could leave the program blocked
    // on another that is full.
    if (::poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].fd < 0 || open[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (fds[i] == 2 ? result.errors : result.received[fds[i]])
            .append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll passes over a negative descriptor, so an ended pipe keeps its place and open and
        // fds still match by index.
        open[i].fd = -1;
        --left;
      }
    }
  }
}

std::string file_bytes(int fd) {
  std::string bytes;
  char buffer[65536];
  // Reading starts at offset 0 whatever the descriptor's own offset: 70,000 bytes come as 65,536
  // and then 4,464, and the next read gives 0 and ends the loop.
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

}  // namespace

DescriptorRunResult run_with_descriptors(const std::vector<std::string>& arguments,
                                         const DescriptorRunSetup& setup) {
  std::vector<Prepared> prepared = prepare(setup);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) run_program(arguments, setup, prepared);
  for (Prepared& p : prepared) p.program_end.reset();
  DescriptorRunResult result;
  read_pipes(prepared, result);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  for (const Prepared& p : prepared) {
    // A file on standard input is left out. One on descriptor 2 is found in received, not in
    // errors.
    if (p.kind == Descriptor::Kind::kFile && p.fd != 0)
      result.received[p.fd] = file_bytes(p.test_end.get());
  }
  return result;
}

}  // namespace dirarad::testing
