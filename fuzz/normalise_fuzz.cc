// normalise against its invariants: a drive, ":", a separator and at most
// 129 characters, nothing lower-case, a valid shape for every part; or one
// of the errors 64 and 68.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/names.h"
#include "services/run.h"
#include "services/run_error.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool separator(char c) { return c == '\\' || c == '/'; }

// Every part is "." and ".." free, holds at most one ".", at most eight
// characters before it and three after it.
void check_parts(const std::string& name) {
  std::size_t start = 3;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !separator(name[end])) ++end;
    const std::string part = name.substr(start, end - start);
    require(part != "." && part != "..");
    const std::size_t dot = part.find('.');
    if (dot == std::string::npos) {
      require(part.size() <= 8);
    } else {
      require(dot >= 1 && dot <= 8);
      require(part.find('.', dot + 1) == std::string::npos);
      require(part.size() - dot - 1 <= 3);
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  dos.drives.insert('A');
  dos.directories_of_drives['C'] = "WORK\\SUB";
  dos.directories_of_drives['A'] = "";
  dirarad::Run run(dos, display);
  const std::string name(reinterpret_cast<const char*>(data), size);
  try {
    const dirarad::NormalisedName result = dirarad::normalise(run, name);
    const std::string& n = result.name;
    require(n.size() >= 3 && n.size() <= 129);
    require(n[1] == ':' && separator(n[2]));
    for (const char c : n) require(!(c >= 'a' && c <= 'z'));
    for (std::size_t i = 2; i < n.size(); ++i) {
      const auto c = static_cast<unsigned char>(n[i]);
      require(c >= 32 &&
              std::string("\"+,:;<=>[]|").find(static_cast<char>(c)) == std::string::npos);
    }
    check_parts(n);
  } catch (const dirarad::RunTimeError& error) {
    require(error.number == 64 || error.number == 68);
  }
  return 0;
}
