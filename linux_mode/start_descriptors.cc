#include "linux_mode/start_descriptors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <vector>

#include "linux_mode/host_failure.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

constexpr int kStandardDescriptors = 3;

std::array<bool, kStandardDescriptors> standard_closed{};
// The descriptors above the standard ones, sorted. Where the proc file
// system cannot list them, none: a name that leads to one is refused
// rather than read from a file of the run's own.
std::vector<int> others_open;

void list_other_descriptors() {
  others_open.clear();
  DIR* listing = host::opendir("/proc/self/fd");
  if (listing == nullptr) return;
  const int own = dirfd(listing);
  while (const dirent* entry = host::readdir(listing)) {
    const std::string_view name = entry->d_name;
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (error != std::errc{} || end != name.data() + name.size()) continue;
    if (fd >= kStandardDescriptors && fd != own) others_open.push_back(fd);
  }
  // A listing cut short by a failure tells nothing.
  if (errno != 0) others_open.clear();
  host::closedir(listing);
  std::sort(others_open.begin(), others_open.end());
}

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
  list_other_descriptors();
}

bool open_at_start(int fd) {
  if (fd < 0) return false;
  if (fd < kStandardDescriptors) return !standard_closed[static_cast<std::size_t>(fd)];
  return std::binary_search(others_open.begin(), others_open.end(), fd);
}

int descriptor_from_start(int fd, const std::string& name) {
  if (open_at_start(fd)) return fd;
  throw HostFailure{name, fd >= 0 && fd < kStandardDescriptors ? EBADF : ENOENT};
}

}  // namespace dirarad
