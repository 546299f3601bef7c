#include "platform/linux_dos/linux_dos.h"

#include <unistd.h>

#include "platform/host/signals.h"
#include "platform/linux_dos/command_tail.h"
#include "platform/linux_dos/host_devices.h"
#include "platform/terminal/terminal_keys.h"

extern char** environ;

namespace dirarad {

namespace {

constexpr DosVersion kReportedVersion{5, 0};

}  // namespace

LinuxDos::LinuxDos(int argc, char** argv, FileWrites writes)
    : tail_(command_tail_of(argc, argv)),
      // The usage screen takes no buffer: it is taken once a file is to be
      // opened.
      output_(STDOUT_FILENO, HostOutput::Clock::now, HostOutput::Buffer::kWhenTaken),
      files_(
          output_, [this](const CriticalError& error) { critical_error(error); },
          [this](const LateWriteFailure& failure) { late_write_failure(failure); }, writes) {
  // Writing through means all of it: standard output a byte a call too.
  if (writes == FileWrites::kWriteThrough) output_.stop_gathering();
  // No text reaches the host before the file writes made ahead of it, nor
  // is it lost to a fatal signal while they wait.
  output_.set_before_flush([this] { files_.flush(); });
  note_held_writes(&write_out_on_signal, this);
  // Ctrl-C does not stop a run, from its start-up to its end; DOS's own
  // break setting is kept as a setting.
  break_checking_ = !signals_.interrupt_inherited_ignored();
}

LinuxDos::~LinuxDos() {
  note_held_writes_gone(this);
  output_.set_before_flush({});
  files_.flush();
  output_.flush();
}

void LinuxDos::write_out_on_signal(void* dos) {
  static_cast<LinuxDos*>(dos)->files_.write_out_on_signal();
}

void LinuxDos::critical_error(const CriticalError& error) {
  if (!handlers_.empty()) handlers_.back()(error);
}

void LinuxDos::late_write_failure(const LateWriteFailure& failure) {
  if (!late_handlers_.empty()) late_handlers_.back()(failure);
}

DosVersion LinuxDos::version() { return kReportedVersion; }

std::string LinuxDos::command_tail() { return tail_ + '\r'; }

std::vector<std::string> LinuxDos::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

bool LinuxDos::break_checking() { return break_checking_; }

// Ctrl-C is ignored for the whole run whatever the setting, as DOS ignores
// it with break checking off; the setting is what start-up reads and gives
// back.
void LinuxDos::set_break_checking(bool on) { break_checking_ = on; }

void LinuxDos::install_critical_error_handler(CriticalErrorHandler handler) {
  handlers_.push_back(std::move(handler));
}

void LinuxDos::restore_critical_error_handler() {
  if (!handlers_.empty()) handlers_.pop_back();
}

std::uint8_t LinuxDos::current_drive() { return files_.current_drive(); }
DosResult LinuxDos::current_directory(std::uint8_t drive, std::string& path) {
  return files_.current_directory(drive, path);
}
DosResult LinuxDos::open(std::string_view name, std::uint8_t access) {
  return files_.open(name, access);
}
DosResult LinuxDos::create(std::string_view name, std::uint16_t attributes) {
  return files_.create(name, attributes);
}
DosResult LinuxDos::close(std::uint16_t handle) { return files_.close(handle); }
DosResult LinuxDos::read(std::uint16_t handle, std::span<unsigned char> into) {
  return files_.read(handle, into);
}
ByteReads LinuxDos::read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                                     std::span<const unsigned char> stop) {
  if (const auto served = files_.read_bytes_until(handle, into, stop)) return *served;
  return Dos::read_bytes_until(handle, into, stop);
}
DosResult LinuxDos::write(std::uint16_t handle, std::span<const unsigned char> from,
                          std::uint32_t tag) {
  return files_.write(handle, from, tag);
}

// Standard output's bytes go into its window while they fit, each taken
// as its own one-byte write would take it.
void LinuxDos::write_bytes(std::uint16_t handle, std::span<const unsigned char> bytes) {
  if (handle == 1 && output_.fill_window(bytes)) return;
  write_one_by_one(handle, bytes);
}

void LinuxDos::write_one_by_one(std::uint16_t handle, std::span<const unsigned char> bytes) {
  for (const unsigned char byte : bytes) {
    if (handle != 1 || !output_.fill_window({&byte, 1})) write(handle, {&byte, 1}, kNoTag);
  }
}

DosResult LinuxDos::seek(std::uint16_t handle, std::uint32_t offset) {
  return files_.seek(handle, offset);
}
std::span<const unsigned char> LinuxDos::read_ahead(std::uint16_t handle) {
  return files_.read_ahead(handle);
}
bool LinuxDos::write_echoed_records(const EchoedRecords& lines) {
  return files_.write_echoed_records(lines);
}
DosResult LinuxDos::device_information(std::uint16_t handle) {
  return files_.device_information(handle);
}
DosResult LinuxDos::set_device_information(std::uint16_t handle, std::uint16_t info) {
  return files_.set_device_information(handle, info);
}
DosResult LinuxDos::handle_is_remote(std::uint16_t handle) {
  return files_.handle_is_remote(handle);
}
std::uint16_t LinuxDos::extended_error() { return files_.extended_error(); }

// The host writes its own buffers out; nothing is held back here.
void LinuxDos::disk_reset() {}

bool LinuxDos::take_buffers() { return output_.take_buffer() && files_.take_buffers(); }

bool LinuxDos::same_file(std::string_view name, std::uint16_t handle) {
  return files_.same_file(name, handle);
}

void LinuxDos::install_late_write_failure_handler(LateWriteFailureHandler handler) {
  late_handlers_.push_back(std::move(handler));
}

void LinuxDos::restore_late_write_failure_handler() {
  if (!late_handlers_.empty()) late_handlers_.pop_back();
}

void LinuxDos::flush() { files_.flush(); }
std::uint16_t LinuxDos::printer_port(int printer) { return dirarad::printer_port(printer); }

void LinuxDos::direct_console_output(unsigned char byte) { output_.write({&byte, 1}); }

void LinuxDos::flush_input_and_wait_key() {
  output_.flush();
  wait_for_key(STDIN_FILENO);
}

void LinuxDos::exit(std::uint8_t code) {
  files_.give_back_standard_input();
  output_.flush();
  exit_code_ = code;
}

void LinuxDos::terminate_dos1() {
  files_.give_back_standard_input();
  output_.flush();
  exit_code_ = 0;
}

}  // namespace dirarad
