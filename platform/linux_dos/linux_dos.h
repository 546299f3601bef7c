// The DOS services on a Linux host: the program's arguments as its command
// tail, the host environment, signals for break checking, the host's files
// and standard output, and the terminal for the keyboard.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "platform/host/signals.h"
#include "platform/linux_dos/host_files.h"
#include "platform/terminal/host_output.h"

namespace dirarad {

// Deleting the copy operations also leaves the class without moves, so an object stays at the
// address it was built at. Code holding that address as a bare pointer, as write_out_on_signal
// takes it, relies on this.
class LinuxDos final : public Dos {
 public:
  // A caller that names no FileWrites gets gathered writes, so a file write can be answered before
  // the host has it and its failure surface only later.
  LinuxDos(int argc, char** argv, FileWrites writes = FileWrites::kGathered);
  LinuxDos(const LinuxDos&) = delete;
  LinuxDos& operator=(const LinuxDos&) = delete;
  ~LinuxDos() override;

  // The reference points into this object and must not outlive it.
  HostOutput& standard_output() { return output_; }
  int exit_code() const { return exit_code_; }

  DosVersion version() override;
  std::string command_tail() override;
  std::vector<std::string> environment() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void install_critical_error_handler(CriticalErrorHandler handler) override;
  void restore_critical_error_handler() override;
  std::uint8_t current_drive() override;
  DosResult current_directory(std::uint8_t drive, std::string& path) override;
  DosResult open(std::string_view name, std::uint8_t access) override;
  DosResult create(std::string_view name, std::uint16_t attributes) override;
  DosResult close(std::uint16_t handle) override;
  DosResult read(std::uint16_t handle, std::span<unsigned char> into) override;
  ByteReads read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                             std::span<const unsigned char> stop) override;
  // The tag plays no part in the bytes written; it comes back in LateWriteFailure, where it tells
  // the caller which earlier write failed.
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag) override;
  void write_bytes(std::uint16_t handle, std::span<const unsigned char> bytes) override;
  DosResult seek(std::uint16_t handle, std::uint32_t offset) override;
  std::span<const unsigned char> read_ahead(std::uint16_t handle) override;
  bool write_echoed_records(const EchoedRecords& lines) override;
  DosResult device_information(std::uint16_t handle) override;
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info) override;
  DosResult handle_is_remote(std::uint16_t handle) override;
  std::uint16_t extended_error() override;
  void disk_reset() override;
  // HostOutput and WriteGather both answer a refused allocation with false instead of throwing,
  // and true when their buffers are already there, so asking twice is harmless.
  bool take_buffers() override;
  bool same_file(std::string_view name, std::uint16_t handle) override;
  void install_late_write_failure_handler(LateWriteFailureHandler handler) override;
  void restore_late_write_failure_handler() override;
  void flush() override;
  std::uint16_t printer_port(int printer) override;
  void direct_console_output(unsigned char byte) override;
  void flush_input_and_wait_key() override;
  void exit(std::uint8_t code) override;
  void terminate_dos1() override;

 private:
  // Static, with the object passed untyped, so that a plain function pointer can name it. The
  // gather's flush_on_signal yields the cut that HostOutput::write_out_on_signal takes, so file
  // writes have to go first: if the failed write was made with 300 bytes of output held, the
  // terminal is shown no more than those 300.
  static void write_out_on_signal(void* dos);
  // The one-byte writes that the window did not take, kept out of the way
  // of the ones it takes.
  [[gnu::noinline]] void write_one_by_one(std::uint16_t handle,
                                          std::span<const unsigned char> bytes);
  void critical_error(const CriticalError& error);
  // The result in a late failure is either the count the host took with error 0, or count 0 with
  // an error code.
  void late_write_failure(const LateWriteFailure& failure);

  std::string tail_;
  // Members are destroyed in reverse order, so output_ outlives signals_ and files_, and its
  // destructor flushes what it still holds.
  HostOutput output_;
  HostFiles files_;
  DosModeSignals signals_;
  std::vector<CriticalErrorHandler> handlers_;
  std::vector<LateWriteFailureHandler> late_handlers_;
  bool break_checking_ = false;
  int exit_code_ = 0;
};

}  // namespace dirarad
