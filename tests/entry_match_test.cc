#include "platform/linux_dos/entry_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dos/dos_name_rules.h"

namespace dirarad {
namespace {

std::optional<std::string> match(const std::string& part, const std::vector<std::string>& names) {
  std::size_t next = 0;
  return matching_entry(part, [&]() -> std::optional<std::string_view> {
    if (next == names.size()) return std::nullopt;
    return names[next++];
  });
}

// The alias rule told the long way: every alias of the directory written
// out, numbered in sorted groups, the first name in byte order kept where
// two show the same alias.
std::map<std::string, std::string> every_alias(std::vector<std::string> names) {
  const auto kept = [](unsigned char c) {
    return c != ' ' && c != '.' && !is_refused_in_names(c) && !is_dos_wildcard(c);
  };
  const auto first = [&](std::string_view text, std::size_t most) {
    std::string out;
    for (const char c : text) {
      if (out.size() < most && kept(static_cast<unsigned char>(c))) {
        out += static_cast<char>(dos_upper(static_cast<unsigned char>(c)));
      }
    }
    return out;
  };
  const auto is_dos_name = [&](const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && first(base, 8) == dos_upper_cased(base) &&
           (dot == std::string::npos || (!extension.empty() && extension.size() <= 3 &&
                                         first(extension, 3) == dos_upper_cased(extension)));
  };
  std::sort(names.begin(), names.end());
  std::map<std::pair<std::string, std::string>, std::size_t> counts;
  std::map<std::string, std::string> aliases;
  for (const std::string& name : names) {
    if (is_dos_name(name)) continue;
    const std::size_t dot = name.rfind('.');
    const std::string stem = first(name.substr(0, dot), 6);
    const std::string extension = dot == std::string::npos ? "" : first(name.substr(dot + 1), 3);
    const std::string number = std::to_string(++counts[{stem, extension}]);
    const std::string alias = stem.substr(0, 7 - number.size()) + "~" + number +
                              (extension.empty() ? "" : "." + extension);
    aliases.emplace(alias, name);  // names come in byte order: the first stays
  }
  return aliases;
}

// Random directories of names that share stems, and every alias of each
// (and one past the last of each stem): the one scan finds what the long
// way finds, once no entry is equal to the part or shapes to it.
TEST(MatchingEntryTest, FindsTheAliasesTheLongWayWritesOut) {
  const std::vector<std::string> starts = {"longta", "LongTa", "longt", "lo", "my tag", "", "."};
  const std::string tails = "ab.A +~1\x80";
  std::mt19937 random(14);
  int aliases_tried = 0;
  for (int directory = 0; directory < 300; ++directory) {
    std::vector<std::string> names;
    const std::size_t count = 1 + random() % 40;
    while (names.size() < count) {
      std::string name = starts[random() % starts.size()];
      for (std::size_t i = random() % 10; i > 0; --i) name += tails[random() % tails.size()];
      if (!name.empty() && name != "." && name != ".." &&
          std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
    std::shuffle(names.begin(), names.end(), random);
    for (const auto& written : every_alias(names)) {
      const std::string& alias = written.first;
      const std::string& name = written.second;
      const bool taken = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return equal_when_upper_cased(n, alias) ||
               (n.find('.') == std::string::npos && shaped_name_part(n) == alias);
      });
      if (taken) continue;
      EXPECT_EQ(match(alias, names), name) << alias;
      ++aliases_tried;
    }
  }
  EXPECT_GT(aliases_tried, 1000);
}

TEST(MatchingEntryTest, NothingWhereNoStepMatches) {
  const std::vector<std::string> names = {"longtaglines.txt", "Documents", "tags.txt"};
  for (const char* part :
       {"LONGTA~2.TXT", "LONGTA~1.BBS", "DOCUMENT.X", "TAGS.TX", "LONGTA~0.TXT"}) {
    EXPECT_EQ(match(part, names), std::nullopt) << part;
  }
  EXPECT_EQ(match("TAGS.TXT", {}), std::nullopt);
}

}  // namespace
}  // namespace dirarad
