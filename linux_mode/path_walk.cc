#include "linux_mode/path_walk.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/vfs.h>
#include <utility>

#include "linux_mode/host_failure.h"
#include "linux_mode/start_descriptors.h"
#include "platform/host/file_identity.h"
#include "platform/host/host_io.h"

namespace dirarad {

namespace {

constexpr int kMostLinks = 40;
// The type of a proc file system, as fstatfs gives it.
constexpr long kProcFileSystem = 0x9fa0;

// The parts of a path, "." left out; "." when none is left (the path names
// the directory it starts from).
std::deque<std::string> parts_of(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (parts.empty()) parts.emplace_back(".");
  return parts;
}

// Whether a path can name only a directory: it ends with "/", "/." or
// "/..".
bool names_a_directory(std::string_view path) {
  return path.ends_with("/") || path == "." || path == ".." || path.ends_with("/.") ||
         path.ends_with("/..");
}

void enter_text(std::string& text, std::string_view part) {
  if (!text.empty() && text.back() != '/') text += '/';
  text += part;
}

std::optional<int> descriptor_number(std::string_view part) {
  int fd = -1;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), fd);
  if (error != std::errc{} || end != part.data() + part.size() || fd < 0) return std::nullopt;
  return fd;
}

class Walk {
 public:
  explicit Walk(const std::string& name)
      : name_(name), parts_(parts_of(name)), must_be_directory_(names_a_directory(name)) {
    if (name.empty()) fail(ENOENT);
    start_at(name.front() == '/');
  }

  WalkedPath walk() {
    while (!parts_.empty()) {
      std::string part = std::move(parts_.front());
      parts_.pop_front();
      const bool last = parts_.empty();
      struct stat status;
      if (host::fstatat(directory_.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || (last && must_be_directory_)) fail(errno);
        return missing(std::move(part), last);
      }
      if (S_ISLNK(status.st_mode)) {
        if (on_proc_file_system()) {
          if (std::optional<WalkedPath> reached = through_proc_link(part, last)) {
            return std::move(*reached);
          }
        } else {
          follow(part, status);
        }
        continue;
      }
      if (last) {
        if (must_be_directory_ && !S_ISDIR(status.st_mode)) fail(ENOTDIR);
        WalkedPath walked = in_directory(std::move(part));
        walked.exists = true;
        walked.status = status;
        return walked;
      }
      if (!S_ISDIR(status.st_mode)) fail(ENOTDIR);
      enter(part, O_NOFOLLOW);
    }
    // The parts are never all taken without an end above.
    fail(ENOENT);
  }

 private:
  [[noreturn]] void fail(int error) const { throw HostFailure{name_, error}; }

  void start_at(bool root) {
    const int fd = host::open(root ? "/" : ".", O_PATH | O_DIRECTORY, 0);
    if (fd < 0) fail(errno);
    directory_ = HeldFd(fd);
    text_ = root ? "/" : "";
  }

  void enter(std::string_view part, int flags) {
    const int fd =
        host::openat(directory_.get(), std::string(part).c_str(), O_PATH | O_DIRECTORY | flags, 0);
    if (fd < 0) fail(errno);
    directory_ = HeldFd(fd);
    enter_text(text_, part);
  }

  WalkedPath in_directory(std::string base) {
    WalkedPath walked;
    walked.directory = std::move(directory_);
    walked.base = std::move(base);
    walked.directory_text = text_.empty() ? "." : text_;
    return walked;
  }

  // A part that is not there: the file is not, or, when the part is a
  // directory on the way, the directory that the file would be in is not.
  WalkedPath missing(std::string part, bool last) {
    // A descriptor link that is not there (a descriptor not open) names no
    // file that could be made.
    if (on_proc_file_system()) fail(ENOENT);
    if (last) return in_directory(std::move(part));
    WalkedPath walked;
    walked.directory_missing = true;
    std::string text = text_;
    enter_text(text, part);
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) enter_text(text, parts_[i]);
    walked.directory_text = std::move(text);
    walked.base = parts_.back();
    return walked;
  }

  bool on_proc_file_system() const {
    struct statfs room;
    if (host::fstatfs(directory_.get(), &room) != 0) fail(errno);
    return static_cast<long>(room.f_type) == kProcFileSystem;
  }

  // The run's own descriptor directory, by either of its names.
  bool in_own_descriptors() const {
    struct stat here;
    if (host::fstat(directory_.get(), &here) != 0) fail(errno);
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
      struct stat status;
      if (host::stat(own, &status) == 0 && identity_of(status) == identity_of(here)) return true;
    }
    return false;
  }

  // A link of a proc file system: a descriptor of the run, another such
  // link opened by its name, or on the way a directory that the kernel
  // reaches through it (the link's text may name no path at all).
  std::optional<WalkedPath> through_proc_link(const std::string& part, bool last) {
    if (const std::optional<int> fd = descriptor_number(part); fd && in_own_descriptors()) {
      descriptor_from_start(*fd, name_);
      if (last) {
        WalkedPath walked;
        walked.kind = WalkedPath::Kind::kDescriptor;
        walked.descriptor = *fd;
        return walked;
      }
    }
    if (last) {
      WalkedPath walked = in_directory(part);
      walked.kind = WalkedPath::Kind::kProcLink;
      return walked;
    }
    enter(part, 0);
    return std::nullopt;
  }

  // As the kernel refuses with fs.protected_symlinks on: a link in a
  // sticky directory that others may write, owned neither by the user nor
  // by the directory's owner.
  bool planted(const struct stat& link) const {
    struct stat directory;
    if (host::fstat(directory_.get(), &directory) != 0) fail(errno);
    if ((directory.st_mode & S_ISVTX) == 0 || (directory.st_mode & S_IWOTH) == 0) return false;
    return link.st_uid != host::geteuid() && link.st_uid != directory.st_uid;
  }

  void follow(const std::string& part, const struct stat& link) {
    if (planted(link)) fail(EACCES);
    if (++links_ > kMostLinks) fail(ELOOP);
    std::array<char, PATH_MAX> target;
    const ssize_t n =
        host::readlinkat(directory_.get(), part.c_str(), target.data(), target.size());
    if (n < 0) fail(errno);
    if (n == 0) fail(ENOENT);
    const std::string_view text(target.data(), static_cast<std::size_t>(n));
    if (parts_.empty() && names_a_directory(text)) must_be_directory_ = true;
    std::deque<std::string> more = parts_of(text);
    parts_.insert(parts_.begin(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
    if (text.front() == '/') {
      start_at(true);
    } else if (text_.empty()) {
      // Read from the directory that holds the link, as its path says.
      text_ = ".";
    }
  }

  const std::string& name_;
  std::deque<std::string> parts_;
  bool must_be_directory_;
  HeldFd directory_;
  std::string text_;  // of directory_
  int links_ = 0;
};

}  // namespace

WalkedPath walk_path(const std::string& name) { return Walk(name).walk(); }

}  // namespace dirarad
