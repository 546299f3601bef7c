/*
 * Turns a DOS path into a host path or a reserved device, without opening or creating anything.
 * resolve_dos_name takes off the drive, picks the root or the working directory as its start, and
 * walks the parts in order, asking find_entry for the host's spelling of each. A directory on the
 * way must exist, while the last part may be missing, so that a caller can create it. Failures
 * come back as DOS failures inside the result.
 */
#include "platform/host_names.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace dirarad {

namespace {

constexpr unsigned char kOnlyDrive = 'C';

constexpr std::array<std::pair<std::string_view, DosDevice>, 11> kReservedDevices{{
    {"CON", DosDevice::kCon},
    {"NUL", DosDevice::kNul},
    {"AUX", DosDevice::kAux},
    {"PRN", DosDevice::kPrn},
    {"COM1", DosDevice::kCom1},
    {"COM2", DosDevice::kCom2},
    {"COM3", DosDevice::kCom3},
    {"COM4", DosDevice::kCom4},
    {"LPT1", DosDevice::kLpt1},
    {"LPT2", DosDevice::kLpt2},
    {"LPT3", DosDevice::kLpt3},
}};

// Only ASCII letters change case, whatever the locale; bytes from 0x80 up must match exactly.
unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

bool equal_upper_cased(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_wildcard(std::string_view part) { return part.find_first_of("*?") != std::string_view::npos; }

// FOO. is FOO, as on DOS.
std::string_view without_final_dot(std::string_view part) {
  if (!part.empty() && part.back() == '.') part.remove_suffix(1);
  return part;
}

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!is_separator(path[i])) continue;
    parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  parts.push_back(path.substr(start));
  return parts;
}

// The directory must not be empty, since back() is read. "/" and X give /X, "." and X give ./X.
std::string joined(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += entry;
  return path;
}

HostName failed(DosFailure failure) {
  HostName name;
  name.failure = failure;
  return name;
}

HostName failed(std::uint16_t error) { return failed(dos_failure_of_code(error)); }

struct Entry {
  DosFailure failure;
  std::optional<std::string> name;  // none when nothing matches
};

// The entry of directory that part names: its exact spelling first, else
// the first in byte order of the entries equal to it once upper-cased.
Entry find_entry(const std::string& directory, std::string_view part) {
  struct stat status {};
  // lstat does not follow links, so a link with a missing target still counts as an entry. An
  // error other than ENOENT ends the search before the directory is listed.
  if (lstat(joined(directory, part).c_str(), &status) == 0) return {{}, std::string(part)};
  if (errno != ENOENT) return {dos_failure_of_errno(errno), {}};

  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
  if (!listing) return {dos_failure_of_errno(errno), {}};
  Entry found;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared before the call
    // tells them apart below.
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !equal_upper_cased(name, part)) continue;
    // std::string orders its bytes as unsigned values.
    if (!found.name || name < *found.name) found.name = std::string(name);
  }
  if (errno != 0) return {dos_failure_of_errno(errno), {}};
  return found;
}

// The length of the current directory and its separator at the start of a
// path from the root, 0 when the path does not run through it. Such a name
// is taken from the working directory itself: it reaches that very
// directory even where a neighbour's name differs from one of its parts
// only in case.
std::size_t current_directory_prefix(std::string_view path) {
  const std::optional<std::string> current = dos_current_directory();
  // With the root as working directory the text is empty, and the walk from "/" reaches the same
  // place. The separator check keeps HOME\ME from matching the start of HOME\MEL\X.
  if (!current || current->empty() || path.size() <= current->size() ||
      !is_separator(path[current->size()])) {
    return 0;
  }
  for (std::size_t i = 0; i < current->size(); ++i) {
    // The current directory is upper-cased but the path is not, so a path spelled in lower case
    // returns 0 and is walked from the root.
    const char c = is_separator(path[i]) ? '\\' : path[i];
    if (c != (*current)[i]) return 0;
  }
  return current->size() + 1;
}

}  // namespace

DosDevice reserved_device(std::string_view part) {
  // An extension does not hide a device: NUL.TXT is NUL.
  const std::string_view base = part.substr(0, part.find('.'));
  for (const auto& [name, device] : kReservedDevices) {
    if (equal_upper_cased(base, name)) return device;
  }
  return DosDevice::kNone;
}

std::optional<std::string> dos_current_directory() {
  // Given a null buffer, getcwd allocates one of the needed size, which free must release.
  const std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), std::free);
  if (!cwd) return std::nullopt;
  std::string path(cwd.get());
  if (path.empty() || path.front() != '/') return std::nullopt;  // not reachable from the root
  // /home/me becomes HOME\ME, and the root becomes an empty string.
  path.erase(0, 1);
  for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(upper(static_cast<unsigned char>(c)));
  return path;
}

HostName resolve_dos_name(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (name.size() >= 2 && name[1] == ':') {
    if (upper(static_cast<unsigned char>(name[0])) != kOnlyDrive) {
      return failed(dos_error::kPathNotFound);
    }
    // C:FOO has no separator after the drive and so starts from the working directory.
    name.remove_prefix(2);
  }

  bool from_root = false;
  if (!name.empty() && is_separator(name.front())) {
    name.remove_prefix(1);
    // In /home/me, \HOME\ME\FILE loses 8 characters and becomes FILE under "."; \ETC\FILE loses
    // none and starts from "/".
    const std::size_t through_current = current_directory_prefix(name);
    name.remove_prefix(through_current);
    from_root = through_current == 0;
  }
  std::string directory(from_root ? "/" : ".");

  const std::vector<std::string_view> parts = parts_of(name);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view part = without_final_dot(parts[i]);
    if (part.empty() || has_wildcard(part)) return failed(dos_error::kPathNotFound);
    const Entry entry = find_entry(directory, part);
    if (entry.failure.error != 0) return failed(entry.failure);
    if (!entry.name) return failed(dos_error::kPathNotFound);
    directory = joined(directory, *entry.name);
    struct stat status {};
    // stat follows links, so a link to a directory can be walked through; one whose target is
    // missing is a path not found.
    if (stat(directory.c_str(), &status) != 0) {
      return failed(errno == ENOENT ? dos_failure_of_code(dos_error::kPathNotFound)
                                    : dos_failure_of_errno(errno));
    }
    if (!S_ISDIR(status.st_mode)) return failed(dos_error::kPathNotFound);
  }

  const std::string_view last = without_final_dot(parts.back());
  if (last.empty()) return failed(dos_error::kPathNotFound);
  HostName result;
  // Checked after the walk, so a device name behind a missing directory fails, and before the
  // wildcard test, so CON.* is still CON.
  result.device = reserved_device(last);
  if (result.device != DosDevice::kNone) return result;
  if (has_wildcard(last)) return failed(dos_error::kFileNotFound);
  const Entry entry = find_entry(directory, last);
  if (entry.failure.error != 0) return failed(entry.failure);
  result.exists = entry.name.has_value();
  // A missing entry keeps the caller's spelling, less a final dot, as the name a new file would
  // get.
  result.path = joined(directory, entry.name ? *entry.name : last);
  return result;
}

}  // namespace dirarad
