// DOS handles, files, directories and devices on the Linux host: drive C:
// on the host's root, the working directory as its current directory, DOS
// names resolved part by part without regard to case, and the host's
// errors turned into DOS error codes and critical errors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_output.h"

namespace dirarad {

class HostFiles {
 public:
  // critical is called when a host failure is one that DOS meets as a
  // critical error; when it returns, the call fails with error 83.
  HostFiles(HostOutput& standard_output, std::function<void(const CriticalError&)> critical);
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  ~HostFiles();  // closes every handle still open

  std::uint8_t current_drive() const;
  DosResult current_directory(std::uint8_t drive, std::string& path);
  DosResult open(std::string_view name, std::uint8_t access);
  DosResult create(std::string_view name, std::uint16_t attributes);
  DosResult close(std::uint16_t handle);
  DosResult read(std::uint16_t handle, std::span<unsigned char> into);
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from);
  DosResult seek(std::uint16_t handle, std::uint32_t offset);
  DosResult device_information(std::uint16_t handle);
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info);
  DosResult handle_is_remote(std::uint16_t handle);
  std::uint16_t extended_error() const { return extended_error_; }
  bool same_file(std::uint16_t a, std::uint16_t b);
  std::uint16_t printer_port(int printer);

 private:
  struct Handle {
    int fd = -1;
    bool owned = false;  // closed by the close; the standard handles are not
    std::uint16_t info = 0;
  };

  Handle* find(std::uint16_t handle);
  DosResult fail(std::uint16_t error, std::uint16_t extended = 0);

  HostOutput& standard_output_;
  std::function<void(const CriticalError&)> critical_;
  std::map<std::uint16_t, Handle> handles_;
  std::uint16_t extended_error_ = 0;
};

}  // namespace dirarad
