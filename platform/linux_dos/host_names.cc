#include "platform/linux_dos/host_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_name_rules.h"
#include "platform/host/host_io.h"
#include "platform/linux_dos/entry_match.h"

namespace dirarad {

namespace {

// FOO. is FOO, as on DOS.
std::string_view without_final_dot(std::string_view part) {
  if (!part.empty() && part.back() == '.') part.remove_suffix(1);
  return part;
}

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!is_dos_separator(static_cast<unsigned char>(path[i]))) continue;
    parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  parts.push_back(path.substr(start));
  return parts;
}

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

// A host short of memory for the listing is given the room that the
// program holds back for such a time (its new handler's), and asked again.
DIR* open_listing(const std::string& directory) {
  DIR* listing = host::opendir(directory.c_str());
  if (listing != nullptr || errno != ENOMEM) return listing;
  const std::new_handler give_room = std::get_new_handler();
  if (give_room == nullptr) return listing;
  give_room();
  return host::opendir(directory.c_str());
}

struct Entry {
  DosFailure failure;
  std::optional<std::string> name;  // none when nothing matches
};

// The entry of directory that part names: its exact spelling, else the one
// the entries' names give. The directory is read once, whatever step
// finds the entry.
Entry find_entry(const std::string& directory, std::string_view part) {
  struct stat status {};
  if (host::lstat(joined(directory, part).c_str(), &status) == 0) return {{}, std::string(part)};
  if (errno != ENOENT) return {dos_failure_of_errno(errno), {}};

  const std::unique_ptr<DIR, int (*)(DIR*)> listing(open_listing(directory), host::closedir);
  if (!listing) return {dos_failure_of_errno(errno), {}};
  int read_error = 0;
  const std::optional<std::string> name =
      matching_entry(part, [&]() -> std::optional<std::string_view> {
        for (;;) {
          const dirent* entry = host::readdir(listing.get());
          if (entry == nullptr) {
            read_error = errno;
            return std::nullopt;
          }
          const std::string_view entry_name(entry->d_name);
          if (entry_name != "." && entry_name != "..") return entry_name;
        }
      });
  if (read_error != 0) return {dos_failure_of_errno(read_error), {}};
  return {{}, name};
}

// The length of the current directory and its separator at the start of a
// path from the root, 0 when the path does not run through it. Such a name
// is taken from the working directory itself: it reaches that very
// directory even where a neighbour's name differs from one of its parts
// only in case.
std::size_t current_directory_prefix(std::string_view path) {
  const std::optional<std::string> current = dos_current_directory();
  if (!current || current->empty() || path.size() <= current->size() ||
      !is_dos_separator(static_cast<unsigned char>(path[current->size()]))) {
    return 0;
  }
  for (std::size_t i = 0; i < current->size(); ++i) {
    const char c = is_dos_separator(static_cast<unsigned char>(path[i])) ? '\\' : path[i];
    if (c != (*current)[i]) return 0;
  }
  return current->size() + 1;
}

}  // namespace

DosDevice reserved_device(std::string_view part) {
  static_assert(static_cast<std::size_t>(DosDevice::kLpt3) == kReservedDeviceNames.size(),
                "the devices in the order of their names");
  const std::string_view name = reserved_device_name(part);
  if (name.empty()) return DosDevice::kNone;
  const auto* const entry =
      std::find(kReservedDeviceNames.begin(), kReservedDeviceNames.end(), name);
  return static_cast<DosDevice>(entry - kReservedDeviceNames.begin() + 1);
}

std::optional<std::string> dos_current_directory() {
  const std::unique_ptr<char, void (*)(void*)> cwd(host::getcwd(nullptr, 0), std::free);
  if (!cwd) return std::nullopt;
  std::string path(cwd.get());
  if (path.empty() || path.front() != '/') return std::nullopt;  // not reachable from the root
  path = dos_upper_cased(std::string_view(path).substr(1));
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

HostName resolve_dos_name(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (name.size() >= 2 && name[1] == ':') {
    if (dos_upper(static_cast<unsigned char>(name[0])) != kOnlyDriveLetter) {
      return failed(dos_error::kPathNotFound);
    }
    name.remove_prefix(2);
  }

  bool from_root = false;
  if (!name.empty() && is_dos_separator(static_cast<unsigned char>(name.front()))) {
    name.remove_prefix(1);
    const std::size_t through_current = current_directory_prefix(name);
    name.remove_prefix(through_current);
    from_root = through_current == 0;
  }
  std::string directory(from_root ? "/" : ".");

  const std::vector<std::string_view> parts = parts_of(name);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view part = without_final_dot(parts[i]);
    if (part.empty() || has_dos_wildcard(part)) return failed(dos_error::kPathNotFound);
    const Entry entry = find_entry(directory, part);
    if (entry.failure.error != 0) return failed(entry.failure);
    if (!entry.name) return failed(dos_error::kPathNotFound);
    directory = joined(directory, *entry.name);
    struct stat status {};
    if (host::stat(directory.c_str(), &status) != 0) {
      return failed(errno == ENOENT ? dos_failure_of_code(dos_error::kPathNotFound)
                                    : dos_failure_of_errno(errno));
    }
    if (!S_ISDIR(status.st_mode)) return failed(dos_error::kPathNotFound);
  }

  const std::string_view last = without_final_dot(parts.back());
  if (last.empty()) return failed(dos_error::kPathNotFound);
  HostName result;
  result.device = reserved_device(last);
  if (result.device != DosDevice::kNone) return result;
  if (has_dos_wildcard(last)) return failed(dos_error::kFileNotFound);
  const Entry entry = find_entry(directory, last);
  if (entry.failure.error != 0) return failed(entry.failure);
  result.exists = entry.name.has_value();
  result.path = joined(directory, entry.name ? *entry.name : last);
  return result;
}

}  // namespace dirarad
