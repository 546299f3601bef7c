// The Linux mode's way along a path to a file: a part at a time, each
// looked at without following it, so that what the run looked at is what
// it follows. Links are followed as the kernel follows them with
// fs.protected_symlinks on, whatever that setting is on the host: a link
// that lies in a sticky directory that others may write, and that is owned
// neither by the user nor by that directory's owner, is refused (a link
// planted in /tmp had let another user's file be replaced). A proc file
// system's descriptor links are never followed as text: one of the run's
// own (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that descriptor, and
// any other (another process's, or one whose text names a pipe or a
// deleted file) is opened by its name.
#pragma once

#include <string>
#include <sys/stat.h>

#include "linux_mode/held_fd.h"

namespace dirarad {

struct WalkedPath {
  enum class Kind {
    kFile,        // a file of a directory, or none there yet
    kDescriptor,  // a descriptor of the run that was open at its start
    kProcLink,    // another descriptor link, opened by its name in directory
  };
  Kind kind = Kind::kFile;
  int descriptor = -1;
  // The directory that holds the last part (an O_PATH fd), and the last
  // part's name there.
  HeldFd directory;
  std::string base;
  // The directory as its path reads once the links are followed, "." for
  // the working directory: for messages, and for a signal's handler, which
  // removes a file by its path.
  std::string directory_text;
  bool exists = false;
  // A directory on the way is missing: directory_text is the directory
  // that the file would be in.
  bool directory_missing = false;
  struct stat status {};  // of a file that exists
};

// Raises HostFailure naming name: a failure on the way, a refused link, a
// loop of links, or a descriptor of the run that was not open at its start.
WalkedPath walk_path(const std::string& name);

}  // namespace dirarad
