// A DOS for the tests: an in-memory drive, handles, devices and a console,
// with every call recorded and any call made to fail as DOS can fail it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dirarad::testing {

enum class DosCallKind {
  kVersion,
  kCommandTail,
  kEnvironment,
  kBreakChecking,
  kSetBreakChecking,
  kInstallHandler,
  kRestoreHandler,
  kCurrentDrive,
  kCurrentDirectory,
  kOpen,
  kCreate,
  kClose,
  kRead,
  kWrite,
  kSeek,
  kDeviceInformation,
  kSetDeviceInformation,
  kHandleIsRemote,
  kExtendedError,
  kDiskReset,
  kSameFile,
  kPrinterPort,
  kDirectConsoleOutput,
  kWaitKey,
  kExit,
  kTerminateDos1,
  kInstallLateHandler,
  kRestoreLateHandler,
  kFlush,
};

// The call's name, for the tests' messages ("open", "set device information").
std::string_view to_string(DosCallKind kind);
void PrintTo(DosCallKind kind, std::ostream* out);

struct DosCall {
  DosCall(DosCallKind call_kind, std::uint16_t call_handle = 0, std::string call_name = {},
          std::uint32_t call_count = 0)
      : kind(call_kind), handle(call_handle), name(std::move(call_name)), count(call_count) {}

  DosCallKind kind;
  std::uint16_t handle = 0;
  std::string name;         // open and create
  std::uint32_t count = 0;  // read and write: bytes asked; seek: the offset; open: access
  DosResult result;
  bool critical = false;  // a critical error struck inside the call
  std::uint32_t tag = 0;  // write: the tag it was made with
};

// How one call fails.
struct Fault {
  enum class Kind { kError, kShortWrite, kCritical };
  Kind kind = Kind::kError;
  std::uint16_t error = dos_error::kAccessDenied;  // kError
  std::uint16_t extended_error = 0;                // what 59h answers after it; 0: the error code
  std::uint32_t written = 0;                       // kShortWrite: what the write still takes
  CriticalError critical;                          // kCritical

  static Fault dos_error(std::uint16_t code, std::uint16_t extended = 0) {
    Fault f;
    f.kind = Kind::kError;
    f.error = code;
    f.extended_error = extended;
    return f;
  }
  static Fault short_write(std::uint32_t written) {
    Fault f;
    f.kind = Kind::kShortWrite;
    f.written = written;
    return f;
  }
  static Fault critical_error(std::uint8_t code, bool on_character_device = false,
                              std::uint16_t extended = 0) {
    Fault f;
    f.kind = Kind::kCritical;
    f.critical = {code, on_character_device};
    f.extended_error = extended;
    return f;
  }
};

struct FakeFile {
  std::string data;
  bool read_only = false;
};

class FakeDos final : public Dos {
 public:
  FakeDos();

  // Set-up.
  DosVersion dos_version{5, 0};
  std::string tail;  // the command tail, without its CR
  std::vector<std::string> environment_entries;
  bool break_setting = true;
  std::set<char> drives{'C'};
  std::uint8_t drive = 2;                                        // C:
  std::map<char, std::string> directories_of_drives{{'C', ""}};  // current directories
  std::uint16_t standard_input_info = 0x0002;                    // a file on C:
  std::uint16_t standard_output_info = 0x0002;
  std::string standard_input;  // what handle 0 and CON read
  std::array<std::uint16_t, 3> printer_ports{0, 0, 0};
  std::set<std::string> remote_devices;  // device names whose handles are on a network
  bool refuse_raw_mode = false;

  // Adds a directory (and its parents) or a file; names as DOS is given them.
  void add_directory(const std::string& path);
  std::shared_ptr<FakeFile> add_file(const std::string& path, std::string data = {},
                                     bool read_only = false);
  // A host that refuses the run its buffers.
  bool buffers_refused = false;
  // A second name for an existing file, as a host link makes one.
  void add_link(const std::string& path, const std::string& target);
  std::shared_ptr<FakeFile> file(const std::string& path) const;
  bool exists(const std::string& path) const;

  // Faults. The hook sees every call that can fail, before it is made.
  std::function<std::optional<Fault>(const DosCall&)> fault_hook;
  // Makes the n-th call that can fail (counted from 1) fail; persistent
  // makes every later one fail too.
  void fail_call(std::size_t n, Fault fault, bool persistent = false);
  std::size_t failable_calls() const { return failable_calls_; }

  // What the run left.
  std::vector<DosCall> calls;
  std::string output;  // standard output: handle 1 writes and direct console output
  std::optional<std::uint8_t> exit_code;
  bool terminated_dos1 = false;
  int key_waits = 0;
  bool critical_vector_is_dos_own() const { return handlers_.empty(); }
  bool late_failure_handler_is_dos_own() const { return late_handlers_.empty(); }
  // Hands a late failure to the installed handler, as a host that gathers
  // writes does when it finds one out.
  void deliver_late_failure(const LateWriteFailure& failure);
  // Handles other than the five standard ones still open.
  std::size_t open_file_handles() const;
  std::size_t count(DosCallKind kind) const;

  // Dos.
  DosVersion version() override;
  std::string command_tail() override;
  std::vector<std::string> environment() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  void install_critical_error_handler(CriticalErrorHandler handler) override;
  void restore_critical_error_handler() override;
  std::uint8_t current_drive() override;
  DosResult current_directory(std::uint8_t drive_number, std::string& path) override;
  DosResult open(std::string_view name, std::uint8_t access) override;
  DosResult create(std::string_view name, std::uint16_t attributes) override;
  DosResult close(std::uint16_t handle) override;
  DosResult read(std::uint16_t handle, std::span<unsigned char> into) override;
  DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                  std::uint32_t tag) override;
  DosResult seek(std::uint16_t handle, std::uint32_t offset) override;
  DosResult device_information(std::uint16_t handle) override;
  DosResult set_device_information(std::uint16_t handle, std::uint16_t info) override;
  DosResult handle_is_remote(std::uint16_t handle) override;
  std::uint16_t extended_error() override;
  void disk_reset() override;
  bool take_buffers() override { return !buffers_refused; }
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
  enum class Device { kNone, kStandardInput, kStandardOutput, kNul, kCon, kSilent };
  struct Handle {
    std::shared_ptr<FakeFile> file;
    Device device = Device::kNone;
    std::string device_name;
    std::uint8_t access = access::kReadWrite;
    std::uint32_t position = 0;
    std::uint16_t info = 0;
  };
  struct Lookup {
    std::uint16_t error = 0;
    std::string path;         // canonical
    std::string device_name;  // a reserved device name
    bool directory = false;
  };

  Lookup look_up(std::string_view name) const;
  // The fault for this call, if one strikes; counts the call.
  std::optional<Fault> fault_for(const DosCall& call);
  // Makes a failed call's result, or calls the critical-error handler.
  DosResult fail(DosCall& call, const Fault& fault);
  DosResult finish(DosCall call, DosResult result);
  // The call fails with error, which is its extended error too.
  DosResult refuse(DosCall call, std::uint16_t error);
  std::uint16_t new_handle();
  Handle* find(std::uint16_t handle);

  std::map<std::uint16_t, Handle> handles_;
  std::set<std::string> directories_;
  std::map<std::string, std::shared_ptr<FakeFile>> files_;
  std::vector<CriticalErrorHandler> handlers_;
  std::vector<LateWriteFailureHandler> late_handlers_;
  std::uint16_t last_extended_error_ = 0;
  std::size_t failable_calls_ = 0;
  std::size_t fail_from_ = 0;
  bool fail_persistent_ = false;
  Fault scheduled_;
};

}  // namespace dirarad::testing
