// A DOS that passes every call on to another and keeps what the services
// were answered: each call of the files and devices (handle 1's console
// writes aside), each critical error and late write failure handed to the
// run's handlers, and where the run-time error report began.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dos/dos.h"
#include "testing/fake_dos.h"

namespace dirarad::testing {

struct DosEvent {
  enum class Kind : std::uint8_t { kCall, kCritical, kLateFailure };
  Kind kind = Kind::kCall;
  DosCallKind call = DosCallKind::kOpen;  // kCall
  std::uint16_t handle = 0;
  std::uint8_t access = 0;                // open
  bool names_tag_file = false;            // open and create: the name is VARO.TAG's
  std::uint32_t count = 0;                // read and write: the bytes asked
  std::array<unsigned char, 65> bytes{};  // write: its first bytes, as many as fit
  DosResult result;                       // kCall, and a late failure's
  std::uint16_t extended = 0;             // what 59h answered after a failed call
  CriticalError critical;                 // kCritical, and a late failure that is one
  bool late_critical = false;
  // A host call failed in the DOS call (for a handler's event: in the call
  // it came in), as host_failures counts them.
  bool host_failed = false;
};

class RecordingDos final : public Dos {
 public:
  // host_failures counts the host calls that have failed so far.
  RecordingDos(Dos& dos, std::function<std::size_t()> host_failures)
      : dos_(dos), host_failures_(std::move(host_failures)) {}

  std::vector<DosEvent> events;
  // The events that came before the report's first byte; all of them when
  // there was no report.
  std::size_t events_before_report() const { return report_at_ ? *report_at_ : events.size(); }

  DosVersion version() override { return dos_.version(); }
  std::string command_tail() override { return dos_.command_tail(); }
  std::vector<std::string> environment() override { return dos_.environment(); }
  bool break_checking() override { return dos_.break_checking(); }
  void set_break_checking(bool on) override { dos_.set_break_checking(on); }
  void install_critical_error_handler(CriticalErrorHandler handler) override;
  void restore_critical_error_handler() override { dos_.restore_critical_error_handler(); }
  std::uint8_t current_drive() override { return dos_.current_drive(); }
  DosResult current_directory(std::uint8_t drive, std::string& path) override;
  DosResult open(std::string_view name, std::uint8_t access) override;
  DosResult create(std::string_view name, std::uint16_t attributes) override;
  DosResult close(std::uint16_t handle) override;
  DosResult read(std::uint16_t handle, std::span<unsigned char> into) override;
  ByteReads read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                             std::span<const unsigned char> stop) override;
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag) override;
  void write_bytes(std::uint16_t handle, std::span<const unsigned char> bytes) override;
  DosResult seek(std::uint16_t handle, std::uint32_t offset) override;
  std::span<const unsigned char> read_ahead(std::uint16_t handle) override {
    return dos_.read_ahead(handle);
  }
  // A batch's record writes are kept as the writes that they stand for.
  bool write_echoed_records(const EchoedRecords& lines) override;
  DosResult device_information(std::uint16_t handle) override;
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info) override;
  DosResult handle_is_remote(std::uint16_t handle) override;
  std::uint16_t extended_error() override { return dos_.extended_error(); }
  void disk_reset() override { dos_.disk_reset(); }
  bool take_buffers() override { return dos_.take_buffers(); }
  bool same_file(std::string_view name, std::uint16_t handle) override {
    return dos_.same_file(name, handle);
  }
  void install_late_write_failure_handler(LateWriteFailureHandler handler) override;
  void restore_late_write_failure_handler() override { dos_.restore_late_write_failure_handler(); }
  void flush() override { dos_.flush(); }
  std::uint16_t printer_port(int printer) override { return dos_.printer_port(printer); }
  void direct_console_output(unsigned char byte) override;
  void flush_input_and_wait_key() override { dos_.flush_input_and_wait_key(); }
  void exit(std::uint8_t code) override { dos_.exit(code); }
  void terminate_dos1() override { dos_.terminate_dos1(); }

 private:
  // Notes where a call begins, for its events.
  DosEvent begun(DosCallKind call, std::uint16_t handle, std::uint32_t count = 0);
  // Keeps a call and what it answered; a failure's extended error too.
  DosResult kept(DosEvent event, DosResult result);
  void keep(DosEvent event);

  Dos& dos_;
  std::function<std::size_t()> host_failures_;
  std::size_t failures_at_call_ = 0;
  std::optional<std::size_t> report_at_;
};

}  // namespace dirarad::testing
