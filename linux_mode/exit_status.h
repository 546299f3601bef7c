// The Linux mode's exit statuses, as GNU tools give them: 0 on success,
// warnings or not.
#pragma once

namespace dirarad {

inline constexpr int kFailed = 1;
// A command line the mode cannot take, refused before any file is read.
inline constexpr int kBadCommandLine = 2;

}  // namespace dirarad
