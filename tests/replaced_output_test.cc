// The new file beside a replaced output is named within its directory's
// own limit on names, which a file system may set below the host's usual
// one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "linux_mode/host_failure.h"
#include "linux_mode/replaced_output.h"
#include "platform/host/host_calls.h"
#include "testing/records.h"
#include "testing/temp_dir.h"

namespace dirarad {
namespace {

// A file system whose names are at most this long.
constexpr std::size_t kLongestName = 104;

bool too_long(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strlen(slash == nullptr ? path : slash + 1) > kLongestName;
}

int open_short(const char* path, int flags, mode_t mode) {
  if (too_long(path)) return errno = ENAMETOOLONG, -1;
  return library_calls().open(path, flags, mode);
}

int openat_short(int directory, const char* path, int flags, mode_t mode) {
  if (too_long(path)) return errno = ENAMETOOLONG, -1;
  return library_calls().openat(directory, path, flags, mode);
}

int mkostemp_short(char* pattern, int flags) {
  if (too_long(pattern)) return errno = ENAMETOOLONG, -1;
  return library_calls().mkostemp(pattern, flags);
}

int fstatvfs_short(int fd, struct statvfs* room) {
  const int result = library_calls().fstatvfs(fd, room);
  if (result == 0) room->f_namemax = kLongestName;
  return result;
}

TEST(ReplacedOutputNewFile, FitsTheDirectorysLimitOnNames) {
  HostCalls calls = library_calls();
  calls.open = open_short;
  calls.openat = openat_short;
  calls.mkostemp = mkostemp_short;
  calls.fstatvfs = fstatvfs_short;
  const HostCallsInPlace in_place(calls);
  const testing::TempDir dir;
  const std::string name(kLongestName, 'n');
  const std::string record = testing::tag_record("new");
  try {
    ReplacedOutput output((dir / name).string());
    output.write({reinterpret_cast<const unsigned char*>(record.data()), record.size()});
    output.commit();
  } catch (const HostFailure& failure) {
    FAIL() << failure.name << ": " << std::strerror(failure.error);
  }
  EXPECT_EQ(dir.read(name), record);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace dirarad
