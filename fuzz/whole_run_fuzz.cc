// A whole run over the fake DOS: arbitrary input bytes, the mode, the
// console route, the DOS version, the break setting and a failure schedule
// taken from the fuzz input, each from bits of its own. Whatever
// happens, the run ends with exit code 0, every handle closed and the
// machine state given back, and the tag file holds whole records but for a
// short write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "convert/driver.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace {

using dirarad::testing::Fault;

void require(bool condition) {
  if (!condition) std::abort();
}

Fault fault_of(std::uint8_t kind, std::uint8_t detail) {
  switch (kind % 4) {
    case 0:
      return Fault::dos_error(static_cast<std::uint16_t>(1 + detail % 40),
                              static_cast<std::uint16_t>(detail % 3 == 0 ? 32 : detail % 90));
    case 1:
      return Fault::short_write(detail % 70);
    case 2:
      return Fault::critical_error(static_cast<std::uint8_t>(detail % 16), (detail & 0x80) != 0,
                                   static_cast<std::uint16_t>(detail % 5 == 0 ? 33 : 0));
    default:
      return Fault::dos_error(dirarad::dos_error::kAccessDenied, detail);
  }
}

}  // namespace

// The input: a byte of settings, a byte that picks the DOS version, two
// bytes of the call to fail (from 1; 0 for none), the fault's kind and
// detail, then the input file.
namespace setting {
constexpr std::uint8_t kRumours = 1;
constexpr std::uint8_t kOutputToConsole = 2;
constexpr std::uint8_t kInputFromConsole = 4;
constexpr std::uint8_t kOldTagFile = 8;
constexpr std::uint8_t kNoInputFile = 16;
constexpr std::uint8_t kPersistentFault = 32;
constexpr std::uint8_t kBreakChecking = 64;
}  // namespace setting

constexpr std::size_t kHeaderSize = 6;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const std::uint8_t settings = data[0];
  const auto on = [settings](std::uint8_t bit) { return (settings & bit) != 0; };
  // DOS 5.0, 2.0, 2.10, 3.0 or 1.0.
  constexpr dirarad::DosVersion kVersions[] = {{5, 0}, {2, 0}, {2, 10}, {3, 0}, {1, 0}};
  const dirarad::DosVersion version = kVersions[data[1] % std::size(kVersions)];
  const std::size_t n = static_cast<std::size_t>(data[2]) | static_cast<std::size_t>(data[3]) << 8;
  const Fault fault = fault_of(data[4], data[5]);
  const std::string input(reinterpret_cast<const char*>(data + kHeaderSize), size - kHeaderSize);

  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  dos.tail = on(setting::kRumours) ? "in.dat /e" : "in.dat";
  if (on(setting::kOutputToConsole)) {
    dos.standard_output_info = 0x83;
    dos.standard_input_info = on(setting::kInputFromConsole) ? 0x83 : 0x02;
  }
  if (on(setting::kOldTagFile)) dos.add_file("C:\\VARO.TAG", "old");
  if (!on(setting::kNoInputFile)) dos.add_file("C:\\IN.DAT", input);
  dos.dos_version = version;
  if (n != 0) dos.fail_call(n, fault, on(setting::kPersistentFault));
  dos.break_setting = on(setting::kBreakChecking);
  const bool break_setting = dos.break_setting;

  dirarad::run_program(dos, display, dirarad::run_driver);

  require(dos.exit_code == 0 || dos.terminated_dos1);
  require(dos.open_file_handles() == 0);
  require(dos.critical_vector_is_dos_own());
  require(dos.break_setting == break_setting);
  if (const auto tag = dos.file("C:\\VARO.TAG"); tag && tag->data != "old") {
    require(tag->data.size() % 65 == 0 || fault.kind == Fault::Kind::kShortWrite);
  }
  return 0;
}
