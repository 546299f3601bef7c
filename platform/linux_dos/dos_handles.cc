/*
 * Keeps the DOS handles in a map ordered by number, which lookup, numbering and the check for
 * shared disk files all walk. free_number reserves nothing, so the same number comes back until
 * put fills it. No descriptor is closed here: take moves the handle out to its caller.
 */
#include "platform/linux_dos/dos_handles.h"

#include <limits>

#include "platform/linux_dos/host_devices.h"

namespace dirarad {

namespace {

constexpr std::uint16_t kFirstHandleByName = 5;

}  // namespace

DosHandle silent_device(std::uint8_t access_code) {
  DosHandle handle;
  handle.target = Target::kSilent;
  handle.access = access_code;
  handle.info = kOtherDevice;
  handle.type = S_IFCHR;
  return handle;
}

DosHandle* DosHandles::find_in_table(std::uint16_t number) {
  const auto it = handles_.find(number);
  if (it == handles_.end()) return nullptr;
  recent_[1] = recent_[0];
  recent_[0] = {number, &it->second};
  return &it->second;
}

// With 5, 6 and 8 in use the walk stops at 8 and gives 7.
std::optional<std::uint16_t> DosHandles::free_number() const {
  std::uint16_t number = kFirstHandleByName;
  for (auto it = handles_.lower_bound(number); it != handles_.end() && it->first == number; ++it) {
    if (number == std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    ++number;
  }
  return number;
}

void DosHandles::put(std::uint16_t number, DosHandle&& handle) {
  if (has_position(handle.type)) {
    // Runs before the store, or the new handle would match itself.
    for (const auto& [other_number, other] : handles_) {
      if (has_position(other.type) && other.identity == handle.identity) aliased_ = true;
    }
  }
  handles_[number] = std::move(handle);
}

std::optional<DosHandle> DosHandles::take(std::uint16_t number) {
  const auto it = handles_.find(number);
  if (it == handles_.end()) return std::nullopt;
  DosHandle taken = std::move(it->second);
  handles_.erase(it);
  // Either kept pointer may be to the erased entry.
  recent_ = {};
  return taken;
}

}  // namespace dirarad
