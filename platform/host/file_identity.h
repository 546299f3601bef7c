// Which host file an fd or a path reaches, whatever name reached it: its
// device and inode.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace dirarad {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

}  // namespace dirarad
