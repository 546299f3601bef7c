/*
 * Builds the text that tests compare with the program's report: a real directory and a typed name
 * are shaped into one DOS name, and a hint line is put together around a name.
 */
#include "testing/open_hint.h"

#include <algorithm>

#include "dos/dos_name_rules.h"

namespace dirarad::testing {

std::string normalised_name_in(const std::filesystem::path& directory, std::string_view name) {
  std::string normalised = "C:";
  for (const auto& part : std::filesystem::canonical(directory).relative_path()) {
    normalised += '\\';
    normalised += shaped_name_part(part.string()).value_or("?");
  }
  // With <=, a name ending in "\" still gives an empty last part: for "A\" start goes 0, 2, then
  // 3.
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('\\', start), name.size());
    normalised += '\\';
    normalised += shaped_name_part(name.substr(start, end - start)).value_or("?");
    start = end + 1;
  }
  return normalised;
}

std::string open_hint(std::string_view name, std::string_view words, std::string_view added) {
  std::string line = "dirarad: cannot open ";
  line += name;
  line += " (";
  line += words;
  line += ')';
  line += added;
  line += "; dirarad --linux FILE opens any Linux path\n";
  return line;
}

}  // namespace dirarad::testing
