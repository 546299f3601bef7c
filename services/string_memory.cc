#include "services/string_memory.h"

#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

void require_text_room(Run& run, std::size_t length, CallSite site) {
  if (length <= kLongestText) return;
  enter_service(run, site);
  raise_run_time_error(run, error_number::kOutOfStringSpace);
}

}  // namespace dirarad
