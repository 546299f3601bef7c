// The way back from a tag file, in process, as a differential: random
// bytes made into a tag file by the Linux mode (a UTF-8 list), by the DOS
// program over the fake DOS (a code page 437 list), or taken as a tag file
// as they are; that tag file listed by `--list` in UTF-8, in code page 437
// and in cp1252; and each list made into a tag file again, by the Linux
// mode and by the DOS program. Each record must come back as the
// converter makes it of its own text: trimmed, and with each byte that no
// list line can hold (0, 10, 13, 26) as '?', the record warned of once.
// A record that the Linux mode made of a list never holds one of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "convert/driver.h"
#include "convert/tag_record.h"
#include "linux_mode/linux_mode.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t kRecord = dirarad::kTagRecordLength;

const std::string& scratch() {
  static const std::string directory = [] {
    std::string pattern = "/tmp/dirarad-fuzz.XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return directory;
}

std::string path_of(std::string_view name) { return scratch() + "/" + std::string(name); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool cannot_stand(char c) { return c == '\0' || c == '\n' || c == '\r' || c == '\x1a'; }

struct Run {
  int status = -1;
  std::string errors;
};

// The sanitizers report to standard error as it was; the run's own
// messages are kept for the test.
Run linux_run(const std::vector<std::string>& arguments) {
  static const int reports = [] {
    const int fd = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    return fd;
  }();
  (void)reports;
  const std::string errors = path_of("errors");
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const int kept = dup(2);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  close(file);
  Run run;
  run.status = dirarad::run_linux_mode(views);
  dup2(kept, 2);
  close(kept);
  run.errors = read_file(errors);
  return run;
}

// The DOS program's tag file of a list by name; false when a line is too
// long for its string memory.
bool dos_run(const std::string& list, std::string& tag_file) {
  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  dos.tail = "IN.TXT";
  dos.add_file("C:\\IN.TXT", list);
  const dirarad::RunOutcome outcome = dirarad::run_program(dos, display, dirarad::run_driver);
  if (outcome.reported_error == 14) return false;
  require(!outcome.reported_error);
  tag_file = dos.file("C:\\VARO.TAG")->data;
  return true;
}

std::string_view record_of(std::string_view tag_file, std::size_t k) {
  return tag_file.substr(k * kRecord, kRecord);
}

// The record the converter makes of the record's own text listed: each
// byte no line holds a '?', then trimmed and padded again.
std::string made_again(std::string_view record) {
  std::string text(record);
  std::replace_if(text.begin(), text.end(), cannot_stand, '?');
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string(kRecord, ' ');
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  return text + std::string(kRecord - text.size(), ' ');
}

// The records warned of, by their numbers from 1, for each kind.
std::set<std::size_t> warned(const std::string& errors, std::string_view what) {
  std::set<std::size_t> records;
  const std::string start = "dirarad: " + path_of("t.tag") + ":";
  std::size_t at = 0;
  while (at < errors.size()) {
    const std::size_t end = errors.find('\n', at);
    const std::string_view line = std::string_view(errors).substr(at, end - at);
    at = end == std::string::npos ? errors.size() : end + 1;
    if (!line.starts_with(start) || line.find(what) == std::string_view::npos) continue;
    records.insert(std::strtoul(std::string(line.substr(start.size())).c_str(), nullptr, 10));
  }
  return records;
}

// Lists the tag file in a set; answers the list.
std::string listed(std::string_view encoding, Run& run) {
  const std::string list = path_of("list");
  unlink(list.c_str());
  run = linux_run({"--list", "--encoding=" + std::string(encoding), "-o", list, path_of("t.tag")});
  require(run.status == 0);
  return read_file(list);
}

// The Linux mode's tag file of a list.
std::string linux_mode_tag_file(const std::string& list, std::string_view encoding) {
  write_file(path_of("again.txt"), list);
  const std::string out = path_of("again.tag");
  const Run run = linux_run(
      {"--linux", "--encoding=" + std::string(encoding), "-o", out, path_of("again.txt")});
  require(run.status == 0);
  return read_file(out);
}

void check_listing(const std::string& tag_file) {
  const std::size_t records = tag_file.size() / kRecord;
  std::set<std::size_t> unlistable;
  for (std::size_t k = 0; k < records; ++k) {
    const std::string_view record = record_of(tag_file, k);
    if (std::any_of(record.begin(), record.end(), cannot_stand)) unlistable.insert(k + 1);
  }
  Run run;
  const std::string utf8 = listed("utf-8", run);
  require(warned(run.errors, "cannot stand in a list line") == unlistable);
  require(std::count(utf8.begin(), utf8.end(), '\n') == static_cast<std::ptrdiff_t>(records));
  const std::string cp437 = listed("cp437", run);
  require(warned(run.errors, "cannot stand in a list line") == unlistable);
  const std::string cp1252 = listed("cp1252", run);
  const std::set<std::size_t> lacking = warned(run.errors, "has no spelling of it");

  std::string dos_tag_file;
  const bool dos_made = dos_run(cp437, dos_tag_file);
  const std::string from_utf8 = linux_mode_tag_file(utf8, "auto");
  const std::string from_cp1252 = linux_mode_tag_file(cp1252, "cp1252");
  require(from_utf8.size() == tag_file.size() && from_cp1252.size() == tag_file.size());
  const std::string from_cp437 = linux_mode_tag_file(cp437, "cp437");
  require(from_cp437 == from_utf8);
  require(!dos_made || dos_tag_file.size() == tag_file.size());
  for (std::size_t k = 0; k < records; ++k) {
    const std::string again = made_again(record_of(tag_file, k));
    require(record_of(from_utf8, k) == again);
    require(!dos_made || record_of(dos_tag_file, k) == again);
    require(lacking.contains(k + 1) || record_of(from_cp1252, k) == again);
  }
}

}  // namespace

// The input: a byte that says how the rest becomes a tag file, then the
// rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string tag_file;
  switch (data[0] % 3) {
    case 0: {
      write_file(path_of("in.txt"), rest);
      const std::string out = path_of("t.tag");
      unlink(out.c_str());
      const Run run = linux_run({"--linux", "-o", out, path_of("in.txt")});
      // A line the DOS program would end with 14 fails the run.
      if (run.status != 0) return 0;
      tag_file = read_file(out);
      require(std::none_of(tag_file.begin(), tag_file.end(), cannot_stand));
      break;
    }
    case 1:
      if (!dos_run(rest, tag_file)) return 0;
      write_file(path_of("t.tag"), tag_file);
      break;
    default:
      tag_file = rest;
      write_file(path_of("t.tag"), tag_file);
      // Not whole records: never a list that replaces a file.
      if (tag_file.size() % kRecord != 0) {
        const std::string list = path_of("list");
        write_file(list, "kept");
        const Run run = linux_run({"--list", "-o", list, path_of("t.tag")});
        require(run.status == 1 && read_file(list) == "kept");
        tag_file.resize(tag_file.size() - tag_file.size() % kRecord);
        write_file(path_of("t.tag"), tag_file);
      }
      break;
  }
  check_listing(tag_file);
  return 0;
}
