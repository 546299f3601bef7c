// Writes that the host answered in full before making them: each carries a
// tag for its call site, so that one that fails later ends the run as it
// would have at that write.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "services/call_site.h"

namespace dirarad {

struct Run;

// The tag of a write made from this call site.
std::uint32_t write_tag(Run& run, const CallSite& site);

// The failed write's own error, raised from its call site: after fewer
// bytes written than asked its channel is closed and released first.
[[noreturn]] void raise_late_write_failure(Run& run, const LateWriteFailure& failure);

}  // namespace dirarad
