#include "services/call_site.h"

#include <string_view>

namespace dirarad {

namespace {

// FNV-1a, folded to 16 bits at the end.
constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

std::uint32_t mix(std::uint32_t hash, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    hash = (hash ^ (value & 0xFFu)) * kFnvPrime;
    value >>= 8;
  }
  return hash;
}

}  // namespace

std::uint16_t call_site_offset(const CallSite& site) {
  // Only the file's own name counts, so that the build directory does not.
  std::string_view file = site.file_name();
  if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = kFnvBasis;
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  hash = mix(hash, site.line_number());
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace dirarad
