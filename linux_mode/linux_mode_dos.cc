/*
 * Joins the converter's DOS calls to the Linux streams: open turns two fixed names into two
 * handles, and read and write go by those handles.
 */
#include "linux_mode/linux_mode_dos.h"

namespace dirarad {

namespace {

constexpr std::uint16_t kStandardOutput = 1;
constexpr std::uint16_t kInputHandle = 5;
constexpr std::uint16_t kOutputHandle = 6;

// For "C:\INPUT" and "INPUT", 8 > 5 and the byte at 8 - 5 - 1 = 2 is the backslash. A bare "INPUT"
// fails the size test, which also keeps that index from wrapping.
bool names(std::string_view normalised, std::string_view name) {
  return normalised.size() > name.size() && normalised.ends_with(name) &&
         normalised[normalised.size() - name.size() - 1] == '\\';
}

}  // namespace

DosResult LinuxModeDos::open(std::string_view name, std::uint8_t) {
  if (names(name, kLinuxInputName)) return {kInputHandle, 0};
  if (names(name, kLinuxOutputName)) return {kOutputHandle, 0};
  return {0, dos_error::kFileNotFound};
}

DosResult LinuxModeDos::read(std::uint16_t handle, std::span<unsigned char> into) {
  if (handle != kInputHandle) return {};
  return {static_cast<std::uint16_t>(input_.read(into)), 0};
}

DosResult LinuxModeDos::write(std::uint16_t handle, std::span<const unsigned char> from,
                              std::uint32_t) {
  // Counts writes, so records_ is right only while each record comes in one write.
  if (handle == kOutputHandle && !from.empty()) {
    output_.write(from);
    ++records_;
  }
  if (handle != kOutputHandle && handle != kStandardOutput) return {0, dos_error::kInvalidHandle};
  return {static_cast<std::uint16_t>(from.size()), 0};
}

}  // namespace dirarad
