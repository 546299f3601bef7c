// The DOS services the program rests on, behind one interface so that the
// services above can run on the Linux host or on a fake DOS in the tests.
//
// Every call reports what DOS itself would: a value, or an error code as DOS
// sets it with the carry flag. A failure that DOS meets as a critical error
// calls the installed critical-error handler in the middle of the call; the
// handler does not return when it ends the run. Nothing here raises a
// run-time error: that is for the services that call it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirarad {

// DOS error codes that the services tell apart.
namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kInvalidDrive = 15;
inline constexpr std::uint16_t kSharingViolation = 32;
inline constexpr std::uint16_t kLockViolation = 33;
inline constexpr std::uint16_t kCannotMakeDirectoryEntry = 82;
inline constexpr std::uint16_t kFailOnCriticalError = 83;
}  // namespace dos_error

// Error codes that a device driver hands to the critical-error interrupt.
namespace critical_code {
inline constexpr std::uint8_t kWriteProtected = 0x00;
inline constexpr std::uint8_t kUnknownUnit = 0x01;
inline constexpr std::uint8_t kDriveNotReady = 0x02;
inline constexpr std::uint8_t kUnknownCommand = 0x03;
inline constexpr std::uint8_t kCrcError = 0x04;
inline constexpr std::uint8_t kSeekError = 0x06;
inline constexpr std::uint8_t kUnknownMedia = 0x07;
inline constexpr std::uint8_t kSectorNotFound = 0x08;
inline constexpr std::uint8_t kOutOfPaper = 0x09;
inline constexpr std::uint8_t kWriteFault = 0x0A;
inline constexpr std::uint8_t kReadFault = 0x0B;
inline constexpr std::uint8_t kGeneralFailure = 0x0C;
}  // namespace critical_code

// Device information bits (function 44h, sub-function 0).
namespace device_info {
inline constexpr std::uint16_t kStandardInput = 0x01;
inline constexpr std::uint16_t kStandardOutput = 0x02;
inline constexpr std::uint16_t kNul = 0x04;
inline constexpr std::uint16_t kRaw = 0x20;
inline constexpr std::uint16_t kCharacterDevice = 0x80;
}  // namespace device_info

// Open access codes (function 3Dh).
namespace access {
inline constexpr std::uint8_t kRead = 0;
inline constexpr std::uint8_t kWrite = 1;
inline constexpr std::uint8_t kReadWrite = 2;
}  // namespace access

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// What DOS answers: carry clear with a value, or carry set with an error code.
struct DosResult {
  std::uint16_t value = 0;
  std::uint16_t error = 0;  // 0 when the call succeeded

  bool ok() const { return error == 0; }
};

// What the critical-error interrupt is handed.
struct CriticalError {
  std::uint8_t code = critical_code::kGeneralFailure;
  bool on_character_device = false;  // else the failure is on a disk
};

using CriticalErrorHandler = std::function<void(const CriticalError&)>;

// A write that the host gathered and answered in full, and that then could
// not be made: what the write comes to now that it is known.
struct LateWriteFailure {
  std::uint16_t handle = 0;
  std::uint32_t tag = 0;                  // the tag the write was made with
  DosResult result;                       // an error, or fewer bytes written than asked
  std::optional<CriticalError> critical;  // the failure was a critical error
};

using LateWriteFailureHandler = std::function<void(const LateWriteFailure&)>;

// What a run of one-byte reads came to: the bytes read, and the result of
// the last read made (a value of 0 when it found the end, or its error).
struct ByteReads {
  std::size_t count = 0;
  DosResult last;
};

// The tag of a write that no late failure needs to name.
inline constexpr std::uint32_t kNoTag = 0;

// Reads of an input that deliver what the host had read ahead of it
// (Dos::read_ahead), one after another from where the handle's reads
// stand, each of read_size bytes and answered in full: read bytes in all.
struct ReadsAhead {
  std::uint16_t handle = 0;
  std::size_t read_size = 1;
  std::size_t read = 0;  // a whole number of reads; 0: none
};

// Lines of text read from an input, each echoed to standard output and
// then written as a record: for each line, the reads of input that deliver
// it (up to input_ends[i] of input.read bytes), its echo as one-byte writes
// to handle 1, then a seek of handle to the line's record offset and a
// write of its record there; after the last line, the rest of the reads.
// The records stand one after another from offset on.
struct EchoedRecords {
  std::span<const unsigned char> echoes;     // every echo, one after another
  std::span<const std::uint16_t> echo_ends;  // where each line's echo ends
  std::span<const unsigned char> records;    // record_length bytes a line
  std::size_t record_length = 0;
  std::uint16_t handle = 0;
  std::uint32_t offset = 0;
  std::uint32_t tag = 0;  // of each record's write
  ReadsAhead input;
  std::span<const std::uint32_t> input_ends;  // one a line, when input.read is not 0
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Program segment prefix and start-up.
  virtual DosVersion version() = 0;                    // 30h
  virtual std::string command_tail() = 0;              // from offset 81h on, ended by byte 13
  virtual std::vector<std::string> environment() = 0;  // the entries of the environment block

  // Break checking (33h).
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;

  // The critical-error interrupt (24h). Installing a handler keeps the
  // previous vector, which restore gives back. A handler that returns makes
  // the call fail with error 83.
  virtual void install_critical_error_handler(CriticalErrorHandler handler) = 0;
  virtual void restore_critical_error_handler() = 0;

  // Drives and directories.
  virtual std::uint8_t current_drive() = 0;  // 19h: 0 for A
  // 47h, drive 1 for A: the path without drive and leading separator, or an
  // error for a drive that DOS does not know.
  virtual DosResult current_directory(std::uint8_t drive, std::string& path) = 0;

  // Files and devices. Names end at their first byte 0, as DOS reads them.
  virtual DosResult open(std::string_view name, std::uint8_t access) = 0;           // 3Dh
  virtual DosResult create(std::string_view name, std::uint16_t attributes) = 0;    // 3Ch
  virtual DosResult close(std::uint16_t handle) = 0;                                // 3Eh
  virtual DosResult read(std::uint16_t handle, std::span<unsigned char> into) = 0;  // 3Fh
  // 3Fh reads of one byte each into the successive bytes of into, as DOS
  // reads a device through a block buffer of one byte, until a read
  // delivers one of the stop bytes (it is counted), finds the end or fails,
  // or into is full. A host may serve them from what it has read ahead.
  virtual ByteReads read_bytes_until(std::uint16_t handle, std::span<unsigned char> into,
                                     std::span<const unsigned char> stop) {
    ByteReads reads;
    while (reads.count < into.size()) {
      reads.last = read(handle, into.subspan(reads.count, 1));
      if (!reads.last.ok() || reads.last.value == 0) break;
      const unsigned char byte = into[reads.count++];
      if (std::find(stop.begin(), stop.end(), byte) != stop.end()) break;
    }
    return reads;
  }
  // 40h: fewer bytes than asked on a full disk; a count of 0 cuts the file.
  // The tag names the write in a late failure.
  virtual DosResult write(std::uint16_t handle, std::span<const unsigned char> from,
                          std::uint32_t tag) = 0;
  // 40h writes of one byte each, one for each of bytes, whose results the
  // caller does not look at. A host may gather them without a call each.
  virtual void write_bytes(std::uint16_t handle, std::span<const unsigned char> bytes) {
    for (const unsigned char byte : bytes) write(handle, {&byte, 1}, kNoTag);
  }
  virtual DosResult seek(std::uint16_t handle, std::uint32_t offset) = 0;  // 42h from the start
  // What the host holds read ahead of a handle's input: the bytes that the
  // handle's next reads deliver, from where its reads stand, as far as the
  // host has them without a call. Looks only; the bytes stay as they are
  // until the handle is next read. Empty where the host holds none.
  virtual std::span<const unsigned char> read_ahead(std::uint16_t handle) {
    static_cast<void>(handle);
    return {};
  }
  // The reads and writes of lines all made at once, each answered in full,
  // when the host can take every one of them without a call each and
  // without any of them failing now: true. Else false, with nothing done,
  // and the caller makes them one by one.
  virtual bool write_echoed_records(const EchoedRecords& lines) {
    static_cast<void>(lines);
    return false;
  }
  virtual DosResult device_information(std::uint16_t handle) = 0;  // 44h/00h
  virtual DosResult set_device_information(std::uint16_t handle,
                                           std::uint16_t info) = 0;  // 44h/01h
  virtual DosResult handle_is_remote(std::uint16_t handle) = 0;      // 44h/0Ah: bit 15 when remote
  virtual std::uint16_t extended_error() = 0;                        // 59h, DOS 3 on
  virtual void disk_reset() = 0;                                     // 0Dh

  // The host's own buffers (read-ahead, output, gathered writes), taken
  // once, after start-up and before the first file is opened: false when
  // the host refuses them. DOS has no such call; until then the host
  // writes through without them, as the usage screen does.
  virtual bool take_buffers() = 0;

  // Whether the file that a name reaches is the one an open handle holds,
  // whatever names reached them. DOS has no such call; the host answers it,
  // before the name is opened, so that a tag file is never cut while
  // another channel holds it, nor a FIFO fed the run's own records.
  virtual bool same_file(std::string_view name, std::uint16_t handle) = 0;

  // A host may answer a write in full before it makes it. A write that then
  // fails calls the late-failure handler in the middle of whichever call
  // finds it out, with the standard output and the display's cursor as they
  // stood before that write; the handler does not return when it ends the
  // run. Flush makes every gathered write now. Installing keeps the
  // previous handler for restore.
  virtual void install_late_write_failure_handler(LateWriteFailureHandler handler) = 0;
  virtual void restore_late_write_failure_handler() = 0;
  virtual void flush() = 0;

  // The BIOS printer port table: the port word of printer 1 to 3, 0 when
  // no such printer is installed.
  virtual std::uint16_t printer_port(int printer) = 0;

  // Console.
  virtual void direct_console_output(unsigned char byte) = 0;  // 06h
  virtual void flush_input_and_wait_key() = 0;                 // 0Ch with AL = 07h

  // The end of the program.
  virtual void exit(std::uint8_t code) = 0;  // 4Ch
  virtual void terminate_dos1() = 0;         // interrupt 20h
};

}  // namespace dirarad
