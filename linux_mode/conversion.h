// A conversion run of the Linux mode: the user's files through the
// converter into the tag file, which is replaced only when the run
// succeeds, and the run's failure said the Linux way.
#pragma once

#include <string_view>

#include "linux_mode/list_encoding.h"
#include "linux_mode/messages.h"
#include "linux_mode/options.h"

namespace dirarad {

// The exit status: 0 on success, 1 on a failure, or refused's for an
// output that turns out to be a terminal (records are not for one).
int run_conversion(const LinuxOptions& options, const Conversions& conversions, Messages& messages,
                   int (*refused)(std::string_view wrong));

}  // namespace dirarad
