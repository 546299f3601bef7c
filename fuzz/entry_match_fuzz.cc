// The directory-entry match against its invariants, over any part and any
// directory: the entry found is one of the directory's; the order in which
// the directory lists its entries changes nothing; and an entry equal to
// the part once both are upper-cased wins, the first in byte order of
// those.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_name_rules.h"
#include "platform/linux_dos/entry_match.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::optional<std::string> match(std::string_view part, const std::vector<std::string>& names) {
  std::size_t next = 0;
  return dirarad::matching_entry(part, [&]() -> std::optional<std::string_view> {
    if (next == names.size()) return std::nullopt;
    return names[next++];
  });
}

// The input: the part, then the entries' names, each ended by a "/" (a
// byte no host name holds).
std::vector<std::string> split(std::string_view bytes) {
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('/'), bytes.size());
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names = split({reinterpret_cast<const char*>(data), size});
  if (names.empty()) return 0;
  const std::string part = dirarad::dos_upper_cased(names.front());
  names.erase(names.begin());
  // A directory lists each name once, never "." or "..".
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::erase_if(
      names, [](const std::string& name) { return name.empty() || name == "." || name == ".."; });

  const std::optional<std::string> found = match(part, names);
  if (found) require(std::find(names.begin(), names.end(), *found) != names.end());

  std::vector<std::string> listed = names;
  std::reverse(listed.begin(), listed.end());
  require(match(part, listed) == found);
  if (listed.size() > 2) {
    std::rotate(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(listed.size() / 2),
                listed.end());
    require(match(part, listed) == found);
  }

  const auto equal = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
    return dirarad::equal_when_upper_cased(name, part);
  });
  if (equal != names.end()) require(found == *equal);
  return 0;
}
