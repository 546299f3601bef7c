// The DOS beneath the converter in the Linux mode: its input file is the
// bytes the Linux mode makes of the user's files, its tag file the new
// output file, and its console goes nowhere. So the converter's own reader
// and record writer make the tag file, as they do in the DOS mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/display.h"
#include "dos/dos.h"
#include "linux_mode/replaced_output.h"

namespace dirarad {

// The bytes the converter reads, one file after another.
class LinuxInput {
 public:
  virtual ~LinuxInput() = default;
  // What comes next, 0 at the end of the last file.
  virtual std::size_t read(std::span<unsigned char> into) = 0;
};

// The names the converter opens its input and tag file by.
inline constexpr std::string_view kLinuxInputName = "INPUT";
inline constexpr std::string_view kLinuxOutputName = "OUTPUT";

class LinuxModeDos final : public Dos {
 public:
  LinuxModeDos(LinuxInput& input, ReplacedOutput& output) : input_(input), output_(output) {}

  // The records written to the tag file.
  std::uint64_t records_written() const { return records_; }

  DosVersion version() override { return {5, 0}; }
  std::string command_tail() override { return {}; }
  std::vector<std::string> environment() override { return {}; }
  bool break_checking() override { return false; }
  void set_break_checking(bool) override {}
  void install_critical_error_handler(CriticalErrorHandler) override {}
  void restore_critical_error_handler() override {}
  std::uint8_t current_drive() override { return 2; }
  DosResult current_directory(std::uint8_t, std::string& path) override {
    path.clear();
    return {};
  }
  DosResult open(std::string_view name, std::uint8_t access) override;
  DosResult create(std::string_view, std::uint16_t) override {
    return {0, dos_error::kAccessDenied};
  }
  DosResult close(std::uint16_t) override { return {}; }
  DosResult read(std::uint16_t handle, std::span<unsigned char> into) override;
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag) override;
  void write_bytes(std::uint16_t, std::span<const unsigned char>) override {}
  DosResult seek(std::uint16_t, std::uint32_t) override { return {}; }
  DosResult device_information(std::uint16_t) override { return {}; }
  DosResult set_device_information(std::uint16_t, std::uint16_t) override { return {}; }
  DosResult handle_is_remote(std::uint16_t) override { return {}; }
  std::uint16_t extended_error() override { return 0; }
  void disk_reset() override {}
  // The mode's own buffers are its readers' and its output's, taken as
  // they are made.
  bool take_buffers() override { return true; }
  // Channel 1 and channel 2 are the mode's transformed input and its new
  // file: never one file.
  bool same_file(std::string_view, std::uint16_t) override { return false; }
  void install_late_write_failure_handler(LateWriteFailureHandler) override {}
  void restore_late_write_failure_handler() override {}
  void flush() override {}
  std::uint16_t printer_port(int) override { return 0; }
  void direct_console_output(unsigned char) override {}
  void flush_input_and_wait_key() override {}
  void exit(std::uint8_t) override {}
  void terminate_dos1() override {}

 private:
  LinuxInput& input_;
  ReplacedOutput& output_;
  std::uint64_t records_ = 0;
};

// A display that nothing is drawn on: the converter's console goes through
// DOS, which drops it.
class NoDisplay final : public Display {
 public:
  VideoMode video_mode() override { return {}; }
  std::optional<std::uint8_t> last_row() override { return std::nullopt; }
  bool monochrome() override { return false; }
  CursorState cursor() override { return {}; }
  void set_cursor(std::uint8_t, std::uint8_t) override {}
  void set_cursor_shape(CursorShape) override {}
  void scroll_up(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                 std::uint8_t) override {}
  void store(std::uint8_t, std::uint8_t, std::span<const unsigned char>, std::uint8_t) override {}
};

}  // namespace dirarad
