#include "services/names.h"

#include <array>

#include "services/run.h"
#include "services/run_error.h"

namespace dirarad {

namespace {

constexpr std::size_t kLongestNormalisedName = 129;
constexpr std::size_t kBaseNameLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::string_view kRefusedCharacters = "\"+,:;<=>[]|";

constexpr std::array<std::string_view, 9> kDeviceTable{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                       "LPT1", "LPT2", "LPT3", "PIPE"};

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool is_separator(unsigned char c) { return c == '\\' || c == '/'; }

// The part of the path being shaped: the text between two separators.
struct PathPart {
  std::size_t start = 0;  // where it begins in the result
  std::size_t length = 0;
  int dots = 0;           // the part is "." or ".." so far
  std::size_t base_length = 0;
  bool in_extension = false;
  std::size_t extension_length = 0;
  bool wildcard = false;
};

class Normaliser {
 public:
  explicit Normaliser(Run& run) : run_(run) {}

  NormalisedName normalise(std::string_view name) {
    std::string_view rest = name;
    char drive = 0;
    if (name.size() >= 2 && name[1] == ':') {
      drive = static_cast<char>(upper(static_cast<unsigned char>(name[0])));
      rest.remove_prefix(2);
    } else {
      drive = static_cast<char>('A' + run_.dos.current_drive());
    }
    result_ += drive;
    result_ += ':';
    if (rest.empty() || !is_separator(static_cast<unsigned char>(rest[0]))) {
      append_current_directory(drive);
    }
    part_.start = result_.size();
    for (const char c : rest) take(upper(static_cast<unsigned char>(c)));
    remove_dot_part();
    return {result_, part_.wildcard};
  }

 private:
  [[noreturn]] void refuse() { raise_run_time_error(run_, error_number::kBadFileName); }

  void append_current_directory(char drive) {
    std::string directory;
    const auto drive_number = static_cast<std::uint8_t>(drive - 'A' + 1);
    if (!run_.dos.current_directory(drive_number, directory).ok()) {
      raise_run_time_error(run_, error_number::kDeviceUnavailable);
    }
    result_ += '\\';
    result_ += directory;
    if (result_.back() != '\\') result_ += '\\';
  }

  void append(unsigned char c) {
    if (result_.size() + 1 > kLongestNormalisedName) refuse();
    result_ += static_cast<char>(c);
    ++part_.length;
  }

  void take(unsigned char c) {
    if (is_separator(c)) {
      end_part(c);
    } else if (c == '.') {
      dot();
    } else {
      if (part_.dots > 0 || c < 32 || kRefusedCharacters.find(static_cast<char>(c)) !=
                                          std::string_view::npos) {
        refuse();
      }
      if (c == '*' || c == '?') part_.wildcard = true;
      name_character(c);
    }
  }

  void dot() {
    if (part_.length == 0 || (part_.dots == 1 && part_.length == 1)) {
      ++part_.dots;
      append('.');
    } else if (part_.dots > 0 || part_.in_extension) {
      refuse();
    } else {
      part_.in_extension = true;
      append('.');
    }
  }

  void name_character(unsigned char c) {
    if (!part_.in_extension) {
      if (part_.base_length < kBaseNameLength) {
        append(c);
        ++part_.base_length;
        return;
      }
      // A ninth character of the base name begins the extension.
      append('.');
      part_.in_extension = true;
    }
    if (part_.extension_length < kExtensionLength) {
      append(c);
      ++part_.extension_length;
    }
  }

  // "." and ".." are resolved where they stand; anything else stays.
  bool remove_dot_part() {
    if (part_.dots == 0) return false;
    result_.resize(part_.start);
    if (part_.dots == 2) {
      // The part before: back to the separator in front of it.
      const std::size_t separator = part_.start - 1;
      std::size_t before = separator;
      while (before > 2 && !is_separator(static_cast<unsigned char>(result_[before - 1]))) {
        --before;
      }
      if (before <= 2 || separator <= 2) refuse();
      result_.resize(before);
    }
    return true;
  }

  void end_part(unsigned char separator) {
    // The separator is appended before a "." or ".." part goes with it.
    if (result_.size() + 1 > kLongestNormalisedName) refuse();
    if (!remove_dot_part()) append(separator);
    part_ = PathPart{};
    part_.start = result_.size();
  }

  Run& run_;
  std::string result_;
  PathPart part_;
};

}  // namespace

std::int8_t device_test(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return 0;
  for (std::size_t i = 0; i < kDeviceTable.size(); ++i) {
    bool equal = true;
    for (std::size_t j = 0; j < 4; ++j) {
      if (upper(static_cast<unsigned char>(name[j])) != static_cast<unsigned char>(kDeviceTable[i][j])) {
        equal = false;
        break;
      }
    }
    if (equal) return static_cast<std::int8_t>(-static_cast<int>(i) - 1);
  }
  return 0;
}

NormalisedName normalise(Run& run, std::string_view name) {
  return Normaliser(run).normalise(name);
}

}  // namespace dirarad
