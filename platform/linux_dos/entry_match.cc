#include "platform/linux_dos/entry_match.h"

#include <algorithm>
#include <array>
#include <utility>

#include "dos/dos_name_rules.h"

namespace dirarad {

namespace {

// A character that a name DOS could be given holds, as a short alias
// takes it: the space is allowed in a name but no alias holds one, and a
// wildcard could never be typed to reach it.
bool is_alias_character(unsigned char c) {
  return c != ' ' && c != '.' && !is_refused_in_names(c) && !is_dos_wildcard(c);
}

std::size_t count_alias_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if (is_alias_character(static_cast<unsigned char>(c))) ++count;
  }
  return count;
}

// A name that DOS could already be given as it stands: one to eight
// characters, and a "." and one to three more.
bool is_dos_name_part(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && count_alias_characters(base) == base.size() &&
         (dot == std::string_view::npos || (!extension.empty() && extension.size() <= 3 &&
                                            count_alias_characters(extension) == extension.size()));
}

// The first characters of a text that an alias may hold, upper-cased, in
// a fixed buffer: it is made for every entry of a directory.
template <std::size_t kMost>
struct AliasText {
  std::array<char, kMost> bytes{};
  std::size_t length = 0;

  std::string_view view() const { return {bytes.data(), length}; }
};

template <std::size_t kMost>
AliasText<kMost> alias_characters(std::string_view text) {
  AliasText<kMost> kept;
  for (const char c : text) {
    if (kept.length == kMost) break;
    const auto byte = static_cast<unsigned char>(c);
    if (is_alias_character(byte)) kept.bytes[kept.length++] = static_cast<char>(dos_upper(byte));
  }
  return kept;
}

// What the short alias of an entry is made of: the first six characters
// of its base (before its last ".") and the first three of its extension.
struct AliasKey {
  AliasText<6> stem;
  AliasText<3> extension;
};

std::optional<AliasKey> alias_key_of(std::string_view name) {
  if (is_dos_name_part(name)) return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return AliasKey{alias_characters<6>(name), {}};
  return AliasKey{alias_characters<6>(name.substr(0, dot)),
                  alias_characters<3>(name.substr(dot + 1))};
}

constexpr std::size_t kLongestAliasNumber = 7;  // digits: a stem of none

// A part read as a short alias: the stem it shows, "~", its number and its
// extension.
struct AliasForm {
  std::string_view stem;
  std::size_t number = 0;
  std::size_t digits = 0;
  std::string_view extension;
};

std::optional<AliasForm> alias_form_of(std::string_view part) {
  const std::size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos) return std::nullopt;
  const std::string_view digits = base.substr(tilde + 1);
  if (digits.empty() || digits.size() > kLongestAliasNumber || digits.front() == '0' ||
      tilde > kLongestAliasNumber - digits.size()) {
    return std::nullopt;
  }
  AliasForm form;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    form.number = form.number * 10 + static_cast<std::size_t>(c - '0');
  }
  form.stem = base.substr(0, tilde);
  form.digits = digits.size();
  if (dot != std::string_view::npos) form.extension = part.substr(dot + 1);
  return form;
}

bool shows_as(const AliasKey& key, const AliasForm& form) {
  return key.extension.view() == form.extension &&
         key.stem.view().substr(0, kLongestAliasNumber - form.digits) == form.stem;
}

// The entries of one stem that show the alias's stem and extension, as
// far as its number reaches: the names that come first in byte order,
// kept in a heap whose top is the last of them.
struct AliasGroup {
  std::string stem;
  std::vector<std::string> first_names;
};

// Counts a name into its group, keeping no more names than the number
// needs, so a directory of many names of one stem costs no more memory
// than the number does.
void count_into(std::vector<AliasGroup>& groups, const AliasKey& key, std::string_view name,
                std::size_t number) {
  auto group = std::find_if(groups.begin(), groups.end(),
                            [&](const AliasGroup& g) { return g.stem == key.stem.view(); });
  if (group == groups.end()) {
    group = groups.insert(groups.end(), AliasGroup{std::string(key.stem.view()), {}});
  }
  std::vector<std::string>& names = group->first_names;
  if (names.size() == number) {
    if (name >= names.front()) return;
    std::pop_heap(names.begin(), names.end());
    names.pop_back();
  }
  names.emplace_back(name);
  std::push_heap(names.begin(), names.end());
}

// The entry whose alias the part is: in each group the numbers go 1, 2,
// 3 ... in the byte order of the names, and where groups of different
// stems show the same alias the first name in byte order wins.
std::optional<std::string> entry_of_alias(const std::vector<AliasGroup>& groups,
                                          std::size_t number) {
  std::optional<std::string> found;
  for (const AliasGroup& group : groups) {
    if (group.first_names.size() < number) continue;
    const std::string& name = group.first_names.front();
    if (!found || name < *found) found = name;
  }
  return found;
}

// The first in byte order; std::string orders its bytes as unsigned values.
void keep_first(std::optional<std::string>& kept, std::string_view name) {
  if (!kept || name < *kept) kept = std::string(name);
}

}  // namespace

std::optional<std::string> matching_entry(
    std::string_view part, const std::function<std::optional<std::string_view>()>& next_name) {
  const std::optional<AliasForm> alias = alias_form_of(part);
  std::optional<std::string> equal;
  std::optional<std::string> shaped;
  std::vector<AliasGroup> showing_alias;
  while (const std::optional<std::string_view> name = next_name()) {
    if (equal_when_upper_cased(*name, part)) {
      keep_first(equal, *name);
      continue;
    }
    // A step that has found an entry makes the later ones needless.
    if (equal) continue;
    // A name of eight characters or fewer without a "." shapes to itself.
    if (name->size() > 8 && name->find('.') == std::string_view::npos &&
        shaped_name_part(*name) == part) {
      keep_first(shaped, *name);
      continue;
    }
    if (shaped || !alias) continue;
    if (const std::optional<AliasKey> key = alias_key_of(*name); key && shows_as(*key, *alias)) {
      count_into(showing_alias, *key, *name, alias->number);
    }
  }
  if (equal) return equal;
  if (shaped) return shaped;
  if (alias) return entry_of_alias(showing_alias, alias->number);
  return std::nullopt;
}

}  // namespace dirarad
