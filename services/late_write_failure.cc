#include "services/late_write_failure.h"

#include "services/channel_errors.h"
#include "services/console.h"
#include "services/critical_error.h"
#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

std::uint32_t write_tag(Run& run, const CallSite& site) {
  std::vector<CallSite>& sites = run.frame.write_sites;
  // Writes come from few call sites, the last one most often.
  if (!sites.empty() && sites.back() == site) return static_cast<std::uint32_t>(sites.size());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (sites[i] == site) return static_cast<std::uint32_t>(i + 1);
  }
  sites.push_back(site);
  return static_cast<std::uint32_t>(sites.size());
}

void raise_late_write_failure(Run& run, const LateWriteFailure& failure) {
  screen_cursor_from_display(run);
  const std::vector<CallSite>& sites = run.frame.write_sites;
  if (failure.tag >= 1 && failure.tag <= sites.size()) run.frame.site = sites[failure.tag - 1];
  if (failure.critical) raise_critical_error(run, *failure.critical);

  // The channel of the write, unless it is already on its way out.
  const Channel* channel = nullptr;
  std::uint8_t number = 0;
  for (const auto& [n, open] : run.channels.open) {
    if (open.device_code == 0 && open.handle == failure.handle) {
      channel = &open;
      number = n;
    }
  }
  if (!failure.result.ok()) {
    if (channel != nullptr) raise_transfer_error(run, *channel);
    raise_access_denied(run);
  }
  // Fewer bytes written than asked, as the write itself would have ended.
  if (channel != nullptr) raise_short_write(run, number);
  raise_run_time_error(run, error_number::kDiskFull);
}

}  // namespace dirarad
