#include "testing/child_launch.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dirarad::testing {

namespace {

// What a failed step sends: the errno, then the step's name; one write of
// less than a pipe's atomic size, so the parent reads it whole.
struct Failure {
  int error = 0;
  char step[60] = {};
};

}  // namespace

ChildLaunch::ChildLaunch() : pipe_(owned_pipe()) {}

int ChildLaunch::checked(int result, const char* step) const {
  if (result == -1) failed(step);
  return result;
}

void ChildLaunch::failed(const char* step) const {
  Failure failure;
  failure.error = errno;
  for (std::size_t i = 0; step[i] != '\0' && i + 1 < sizeof failure.step; ++i) {
    failure.step[i] = step[i];
  }
  const ssize_t ignored = ::write(pipe_.write.get(), &failure, sizeof failure);
  static_cast<void>(ignored);
  _exit(126);
}

void ChildLaunch::wait_for_exec(pid_t child) {
  pipe_.write.reset();
  Failure failure;
  ssize_t n = 0;
  while ((n = ::read(pipe_.read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  pipe_.read.reset();
  if (n <= 0) return;  // the exec closed the pipe
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  failure.step[sizeof failure.step - 1] = '\0';
  throw std::runtime_error(std::string("the child could not ") + failure.step + ": " +
                           std::strerror(failure.error));
}

}  // namespace dirarad::testing
