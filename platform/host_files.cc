// Interim: the standard handles only; files arrive with the host file layer.
#include "platform/host_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace dirarad {

HostFiles::HostFiles(HostOutput& standard_output, std::function<void(const CriticalError&)> critical)
    : standard_output_(standard_output), critical_(std::move(critical)) {
  for (std::uint16_t h = 0; h < 3; ++h) handles_[h] = Handle{h, false, 0};
}

HostFiles::~HostFiles() = default;

HostFiles::Handle* HostFiles::find(std::uint16_t handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosResult HostFiles::fail(std::uint16_t error, std::uint16_t extended) {
  extended_error_ = extended != 0 ? extended : error;
  return DosResult{0, error};
}

std::uint8_t HostFiles::current_drive() const { return 2; }
DosResult HostFiles::current_directory(std::uint8_t, std::string& path) { path.clear(); return {}; }
DosResult HostFiles::open(std::string_view, std::uint8_t) { return fail(dos_error::kFileNotFound); }
DosResult HostFiles::create(std::string_view, std::uint16_t) { return fail(dos_error::kAccessDenied); }
DosResult HostFiles::close(std::uint16_t) { return {}; }
DosResult HostFiles::read(std::uint16_t, std::span<unsigned char>) { return {}; }

DosResult HostFiles::write(std::uint16_t handle, std::span<const unsigned char> from) {
  if (handle == 1) {
    standard_output_.write(from);
    return DosResult{static_cast<std::uint16_t>(from.size()), 0};
  }
  return fail(dos_error::kInvalidHandle);
}

DosResult HostFiles::seek(std::uint16_t, std::uint32_t) { return {}; }

DosResult HostFiles::device_information(std::uint16_t handle) {
  Handle* h = find(handle);
  if (h == nullptr) return fail(dos_error::kInvalidHandle);
  if (isatty(h->fd) == 1) {
    return DosResult{device_info::kCharacterDevice | device_info::kStandardInput |
                         device_info::kStandardOutput, 0};
  }
  return DosResult{2, 0};
}

DosResult HostFiles::set_device_information(std::uint16_t, std::uint16_t) { return {}; }
DosResult HostFiles::handle_is_remote(std::uint16_t) { return {}; }
bool HostFiles::same_file(std::uint16_t, std::uint16_t) { return false; }
std::uint16_t HostFiles::printer_port(int) { return 0; }

}  // namespace dirarad
