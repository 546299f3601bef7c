// The hint that follows a report raised by the open of the input, as the
// tests expect it on standard error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dirarad::testing {

// The normalised name that DOS gives name (parts separated by "\") in the
// directory: C:, then each part of its real path and of name upper-cased
// and shaped to 8.3.
std::string normalised_name_in(const std::filesystem::path& directory, std::string_view name);

// The hint line for the open of name (as shown), with the words for its
// error and the notes added after them ("; ..." each), LF included.
std::string open_hint(std::string_view name, std::string_view words, std::string_view added = "");

}  // namespace dirarad::testing
