#include "linux_mode/start_descriptors.h"

#include <array>
#include <cerrno>
#include <fcntl.h>

#include "linux_mode/host_failure.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

constexpr int kStandardDescriptors = 3;

std::array<bool, kStandardDescriptors> standard_closed{};

}  // namespace

void take_stock_of_descriptors() {
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    standard_closed[static_cast<std::size_t>(fd)] =
        host::fcntl(fd, F_GETFD, 0) < 0 && errno == EBADF;
  }
  // Opened in turn, each takes the lowest number free: the closed one.
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (!standard_closed[static_cast<std::size_t>(fd)]) continue;
    const int held = host::open("/dev/null", O_RDWR, 0);
    if (held < 0) throw HostFailure{"/dev/null", errno};
  }
}

bool open_at_start(int fd) {
  return fd >= 0 && fd < kStandardDescriptors && !standard_closed[static_cast<std::size_t>(fd)];
}

int descriptor_from_start(int fd, const std::string& name) {
  if (open_at_start(fd)) return fd;
  throw HostFailure{name, EBADF};
}

}  // namespace dirarad
