// The Linux mode in process, a differential: random bytes as one to three
// files under each --encoding (or as rumours files), and the tag file the
// mode makes held up against what the DOS program makes, over the fake
// DOS, of the same files with every line end a CR LF and the text in code
// page 437 (each file cut at its Ctrl-Z and its last line ended), or of
// the rumours files joined. A line the DOS program ends with 14 must end
// the Linux run with exit status 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "convert/driver.h"
#include "linux_mode/linux_mode.h"
#include "platform/charset/charset_conversion.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::array<std::string_view, 4> kEncodings{"auto", "utf-8", "cp437", "cp1252"};
constexpr std::size_t kLookAhead = 64 * 1024;

const std::string& scratch() {
  static const std::string directory = [] {
    std::string pattern = "/tmp/dirarad-fuzz.XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return directory;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool has_high_byte(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// One file as the DOS program is to be given it, written plainly: the
// whole file at once, line by line.
std::string dos_list(const std::string& raw, std::string_view encoding) {
  std::string data = raw.substr(0, raw.find('\x1a'));
  const bool auto_set = encoding == "auto";
  if ((auto_set || encoding == "utf-8") && data.starts_with("\xEF\xBB\xBF")) data.erase(0, 3);
  std::string why;
  auto utf8 = dirarad::Cp437Conversion::open("utf-8", why);
  auto other = encoding == "cp1252" ? dirarad::Cp437Conversion::open("cp1252", why) : nullptr;
  enum {
    kUndecided,
    kCp437,
    kUtf8,
    kOther
  } set = auto_set              ? kUndecided
          : encoding == "cp437" ? kCp437
          : encoding == "utf-8" ? kUtf8
                                : kOther;
  std::string out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t end = data.find_first_of("\r\n", i);
    if (end == std::string::npos) end = data.size();
    const std::string_view line = std::string_view(data).substr(i, end - i);
    if (set == kUndecided && has_high_byte(line)) {
      const std::string_view head = line.substr(0, kLookAhead);
      set = dirarad::is_well_formed_utf8(bytes_of(head), line.size() > kLookAhead) ? kUtf8 : kCp437;
    }
    bool question_mark = false;
    if (set == kUtf8) {
      utf8->convert(bytes_of(line), true, out, question_mark);
    } else if (set == kOther) {
      other->convert(bytes_of(line), true, out, question_mark);
    } else {
      out += line;
    }
    out += "\r\n";
    i = end;
    if (i < data.size()) i += data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n' ? 2 : 1;
  }
  return out;
}

struct DosRun {
  std::string tag_file;
  bool out_of_string_space = false;
};

DosRun dos_run(const std::string& input, bool rumours) {
  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  dos.tail = rumours ? "IN.TXT /E" : "IN.TXT";
  dos.add_file("C:\\IN.TXT", input);
  const dirarad::RunOutcome outcome = dirarad::run_program(dos, display, dirarad::run_driver);
  DosRun run;
  run.out_of_string_space = outcome.reported_error == 14;
  require(!outcome.reported_error || run.out_of_string_space);
  run.tag_file = dos.file("C:\\VARO.TAG")->data;
  return run;
}

// The Linux mode's warnings are not what is tested: they go nowhere, and
// the sanitizers report to standard error as it was.
int linux_run(const std::vector<std::string>& arguments) {
  static const int reports = [] {
    const int fd = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    return fd;
  }();
  (void)reports;
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const int kept = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  close(null);
  const int status = dirarad::run_linux_mode(views);
  dup2(kept, 2);
  close(kept);
  return status;
}

}  // namespace

// The input: a byte for the mode and the count of files, two bytes that
// cut the rest into the files, then their bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool rumours = data[0] % 5 == 4;
  const std::string_view encoding = kEncodings[data[0] % 5 % 4];
  const std::size_t files = 1u + (data[0] >> 4) % 3;
  const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::vector<std::size_t> cuts{0, rest.size() * data[1] / 255, rest.size() * data[2] / 255};
  std::sort(cuts.begin(), cuts.end());

  std::vector<std::string> arguments{"--linux", "-o", scratch() + "/out.tag"};
  if (rumours) {
    arguments.emplace_back("-e");
  } else {
    arguments.push_back("--encoding=" + std::string(encoding));
  }
  std::string joined;
  for (std::size_t f = 0; f < files; ++f) {
    const std::size_t from = cuts[f];
    const std::size_t to = f + 1 == files ? rest.size() : cuts[f + 1];
    const std::string bytes = rest.substr(from, to - from);
    const std::string path = scratch() + "/in" + std::to_string(f);
    write_file(path, bytes);
    arguments.push_back(path);
    joined += rumours ? bytes : dos_list(bytes, encoding);
  }
  const DosRun expected = dos_run(joined, rumours);
  unlink((scratch() + "/out.tag").c_str());
  const int status = linux_run(arguments);
  if (expected.out_of_string_space) {
    require(status == 1);
    require(access((scratch() + "/out.tag").c_str(), F_OK) != 0);
    return 0;
  }
  require(status == 0);
  require(read_file(scratch() + "/out.tag") == expected.tag_file);
  return 0;
}
