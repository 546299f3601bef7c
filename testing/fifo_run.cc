#include "testing/fifo_run.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/process.h"
#include "testing/waiting.h"

namespace dirarad::testing {

namespace {

// A DOS name too, so that the DOS mode opens it as it is.
constexpr const char* kFifoName = "fifo.in";

// In the child, before it runs the program: async-signal-safe calls only.
void inherit(const FifoRunSetup& setup, const std::vector<int>& ending, const ChildLaunch& launch) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : ending) {
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
  }
  for (const int signal : setup.ignored) {
    action.sa_handler = SIG_IGN;
    sigaction(signal, &action, nullptr);
  }
  for (const int signal : setup.blocked) sigaddset(&blocked, signal);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  if (setup.cpu_seconds) {
    // The hard limit, far beyond, only ends a run that the soft one did not.
    const rlimit cpu{static_cast<rlim_t>(*setup.cpu_seconds),
                     static_cast<rlim_t>(*setup.cpu_seconds + 120)};
    launch.checked(setrlimit(RLIMIT_CPU, &cpu), "set the processor time limit");
  }
}

void give(int fd, int as, const ChildLaunch& launch) {
  if (fd < 0) fd = launch.checked(::open("/dev/null", O_RDWR | O_CLOEXEC), "open /dev/null");
  launch.checked(dup2(fd, as), "take a standard fd");
}

}  // namespace

FifoRun::FifoRun(const TempDir& dir, const FifoRunSetup& setup) {
  const std::string fifo = (dir / kFifoName).string();
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  std::vector<std::string> arguments{dirarad_binary().string()};
  if (setup.linux_mode) {
    arguments.emplace_back("--linux");
    arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
    arguments.emplace_back(kFifoName);
  } else {
    arguments.emplace_back(kFifoName);
    arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  }
  std::vector<char*> argv = exec_list(arguments);
  const std::vector<int> ending = linux_mode_ending_signals();
  ChildLaunch launch;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    set_up_child({dir.path(), std::nullopt, true, std::nullopt}, &launch);
    inherit(setup, ending, launch);
    give(-1, STDIN_FILENO, launch);
    give(setup.standard_output, STDOUT_FILENO, launch);
    give(setup.standard_error, STDERR_FILENO, launch);
    execv(argv[0], argv.data());
    launch.failed("run the program");
  }
  launch.wait_for_exec(pid_);
  // A writer's open that never waits succeeds once the run is opening the
  // FIFO for reading.
  const bool opened = wait_until([&] {
    writer_.reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return writer_.get() >= 0;
  });
  if (!opened) throw std::runtime_error("the run never opened its input");
  ::fcntl(writer_.get(), F_SETFL, ::fcntl(writer_.get(), F_GETFL) & ~O_NONBLOCK);
}

FifoRun::~FifoRun() {
  close_input();
  // A test that failed before the run's end does not wait for it.
  if (waited_) return;
  kill(pid_, SIGKILL);
  wait_for_end();
}

bool FifoRun::send(std::string_view bytes) {
  // A reader that has gone is a failed write, not the end of the test.
  std::signal(SIGPIPE, SIG_IGN);
  while (!bytes.empty()) {
    const ssize_t n = ::write(writer_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void FifoRun::close_input() { writer_.reset(); }

int FifoRun::wait_for_end() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return status;
}

std::vector<int> linux_mode_ending_signals() {
  std::vector<int> signals{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

std::vector<int> dos_mode_ending_signals() {
  std::vector<int> signals = linux_mode_ending_signals();
  std::erase(signals, SIGINT);
  return signals;
}

}  // namespace dirarad::testing
