/*
 * Opens, tests and closes channels on named devices. An open checks the device, then the mode,
 * then a printer's option, and enters the channel in run.channels.open last, so an error on the
 * way leaves no entry behind. Only printers get a DOS handle of their own, and the close relies on
 * that.
 */
#include "services/devices.h"

#include <string>

#include "dos/dos_name_rules.h"
#include "services/channel_errors.h"
#include "services/channels.h"
#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

namespace {

bool accepts(std::int8_t code, std::uint8_t mode) {
  switch (code) {
    case device_code::kKeyboard:
      return mode == channel_mode::kSequentialInput;
    case device_code::kConsole:
      return mode == channel_mode::kOutput;
    default:  // the screen and the printers
      return mode == channel_mode::kOutput || mode == channel_mode::kRecord;
  }
}

// Nothing, blanks, or "BIN" in either case with blanks around it.
bool valid_printer_option(std::string_view option) {
  // For " bin " first is 1 and last is 3, so the word has 3 characters and matches in either case.
  const std::size_t first = option.find_first_not_of(' ');
  if (first == std::string_view::npos) return true;
  const std::size_t last = option.find_last_not_of(' ');
  const std::string_view word = option.substr(first, last - first + 1);
  if (word.size() != 3) return false;
  return equal_when_upper_cased(word, "BIN");
}

// The DOS device of printer 1 to 3, opened for writing and switched to raw
// mode; its handle, or 68 when it cannot be had.
std::uint16_t open_printer(Run& run, int printer) {
  const std::string name = "LPT" + std::to_string(printer);
  const DosResult opened = run.dos.open(name, access::kWrite);
  if (!opened.ok()) raise_run_time_error(run, error_number::kDeviceUnavailable);
  // The guard holds the handle while the checks below can still raise; keep() then leaves it open
  // for the caller.
  HandleGuard handle(run, opened.value);
  const DosResult info = run.dos.device_information(opened.value);
  if (!info.ok() || (info.value & device_info::kCharacterDevice) == 0) {
    raise_run_time_error(run, error_number::kDeviceUnavailable);
  }
  switch_to_raw_mode(run, opened.value, info.value);
  // A printer without a port is accepted only when its handle is remote, which bit 15 shows. The
  // version test stands first so that DOS before 3 is not asked.
  if (run.dos.printer_port(printer) == 0) {
    const bool remote = run.frame.dos_version.major >= 3 &&
                        (run.dos.handle_is_remote(opened.value).value & 0x8000u) != 0;
    if (!remote) raise_run_time_error(run, error_number::kDeviceUnavailable);
  }
  handle.keep();
  return opened.value;
}

}  // namespace

void device_open(Run& run, std::int8_t code, std::uint8_t number, std::uint8_t mode,
                 std::string_view after_colon) {
  // Refused before the mode is examined, so the default case of accepts() sees only the screen and
  // the printers.
  if (code == device_code::kFirstSerial || code == device_code::kSecondSerial ||
      code == device_code::kPipe) {
    raise_run_time_error(run, error_number::kDeviceUnavailable);
  }
  if (!accepts(code, mode)) raise_run_time_error(run, error_number::kBadFileMode);

  Channel channel;
  // A screen opened in record mode (4) is stored as output (2); a printer keeps the mode asked
  // for.
  channel.mode = code == device_code::kScreen ? channel_mode::kOutput : mode;
  channel.device_code = code;
  channel.more_data = true;
  // Code -7 gives printer 2, hence LPT2. For the keyboard, screen and console the handle stays 0.
  if (const int printer = printer_of_code(code); printer != 0) {
    if (!valid_printer_option(after_colon)) raise_run_time_error(run, error_number::kBadFileName);
    channel.handle = open_printer(run, printer);
    channel.character_device = true;
  }
  // The number must be free by now, since emplace leaves an existing entry as it is.
  run.channels.open.emplace(number, std::move(channel));
}

void device_end_of_file_test(Run& run, const Channel& channel) {
  raise_run_time_error(run, channel.device_code == device_code::kConsole
                                ? error_number::kBadFileMode
                                : error_number::kIllegalFunctionCall);
}

void device_close(Run& run, const Channel& channel) {
  // The other devices carry handle 0, which is DOS standard input and must not be closed here.
  if (printer_of_code(channel.device_code) == 0) return;
  if (!run.dos.close(channel.handle).ok()) raise_transfer_error(run, channel);
}

}  // namespace dirarad
