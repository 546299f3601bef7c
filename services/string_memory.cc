#include "services/string_memory.h"

#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

void join_text(Run& run, std::string& text, std::string_view piece, CallSite site) {
  if (text.size() + piece.size() > kLongestText) {
    enter_service(run, site);
    raise_run_time_error(run, error_number::kOutOfStringSpace);
  }
  text.append(piece);
}

}  // namespace dirarad
