#include "services/names.h"

#include <array>
#include <optional>

#include "dos/dos_name_rules.h"
#include "services/devices.h"
#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

namespace {

constexpr std::size_t kLongestNormalisedName = 129;
constexpr std::size_t kDriveAndRoot = 3;  // "C:\"

class Normaliser {
 public:
  explicit Normaliser(Run& run) : run_(run) {}

  NormalisedName normalise(std::string_view name) {
    std::string_view rest = name;
    char drive = 0;
    if (name.size() >= 2 && name[1] == ':') {
      drive = static_cast<char>(dos_upper(static_cast<unsigned char>(name[0])));
      rest.remove_prefix(2);
    } else {
      drive = static_cast<char>('A' + run_.dos.current_drive());
    }
    result_ += drive;
    result_ += ':';
    typed_length_ = rest.size();
    if (rest.empty() || !is_dos_separator(static_cast<unsigned char>(rest[0]))) {
      append_current_directory(drive);
    }
    // Part after part, each shaped where it stands; the separator that
    // ends one stays in the result.
    for (;;) {
      std::size_t end = 0;
      while (end < rest.size() && !is_dos_separator(static_cast<unsigned char>(rest[end]))) ++end;
      const std::string_view part = rest.substr(0, end);
      append_part(part);
      if (end == rest.size()) {
        remove_dot_part();
        return {result_, has_dos_wildcard(part)};
      }
      end_part(static_cast<unsigned char>(rest[end]));
      rest.remove_prefix(end + 1);
    }
  }

 private:
  [[noreturn]] void refuse() { raise_run_time_error(run_, error_number::kBadFileName); }

  // A result grown too long is refused; the open in progress learns when
  // the current directory came in front of a name that, as typed, would
  // have fitted from the root.
  [[noreturn]] void refuse_as_too_long() {
    if (run_.channels.opening && directory_added_ &&
        kDriveAndRoot + typed_length_ <= kLongestNormalisedName) {
      run_.channels.opening->working_directory_too_long = true;
    }
    refuse();
  }

  void append_current_directory(char drive) {
    std::string directory;
    const auto drive_number = static_cast<std::uint8_t>(drive - 'A' + 1);
    if (!run_.dos.current_directory(drive_number, directory).ok()) {
      raise_run_time_error(run_, error_number::kDeviceUnavailable);
    }
    result_ += '\\';
    result_ += directory;
    if (result_.back() != '\\') result_ += '\\';
    directory_added_ = !directory.empty();
  }

  // The part upper-cased and shaped to eight plus three; the result may
  // not grow beyond the longest name on the way.
  void append_part(std::string_view part) {
    part_start_ = result_.size();
    const std::optional<std::string> shaped = shaped_name_part(part);
    if (!shaped) refuse();
    if (result_.size() + shaped->size() > kLongestNormalisedName) {
      refuse_as_too_long();
    }
    result_ += *shaped;
  }

  // "." and ".." are resolved where they stand; anything else stays.
  bool remove_dot_part() {
    const std::string_view part = std::string_view(result_).substr(part_start_);
    if (part != "." && part != "..") return false;
    result_.resize(part_start_);
    if (part.size() == 2) {
      // The part before: back to the separator in front of it.
      const std::size_t separator = part_start_ - 1;
      std::size_t before = separator;
      while (before > 2 && !is_dos_separator(static_cast<unsigned char>(result_[before - 1]))) {
        --before;
      }
      if (before <= 2 || separator <= 2) refuse();
      result_.resize(before);
    }
    return true;
  }

  void end_part(unsigned char separator) {
    // The separator is appended before a "." or ".." part goes with it.
    if (result_.size() + 1 > kLongestNormalisedName) refuse_as_too_long();
    if (!remove_dot_part()) result_ += static_cast<char>(separator);
  }

  Run& run_;
  std::string result_;
  std::size_t part_start_ = 0;    // where the part being shaped begins in the result
  bool directory_added_ = false;  // the current directory is in front of the name
  std::size_t typed_length_ = 0;  // the name after its drive
};

}  // namespace

std::int8_t device_test(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return 0;
  for (const DeviceName& device : kDeviceTable) {
    if (equal_when_upper_cased(name.substr(0, device.letters.size()), device.letters)) {
      return device.code;
    }
  }
  return 0;
}

NormalisedName normalise(Run& run, std::string_view name) {
  return Normaliser(run).normalise(name);
}

}  // namespace dirarad
