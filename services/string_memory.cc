/*
 * Raises the error above kLongestText; a text of exactly 32,767 bytes still passes.
 */
#include "services/string_memory.h"

#include "services/run_error.h"

namespace dirarad {

void require_text_room(std::size_t length, CallSite site) {
  if (length > kLongestText) raise_run_time_error(error_number::kOutOfStringSpace, site);
}

}  // namespace dirarad
