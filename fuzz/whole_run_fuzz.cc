// A whole run over the fake DOS: arbitrary input bytes, the mode, the
// console route and a failure schedule taken from the fuzz input. Whatever
// happens, the run ends with exit code 0, every handle closed and the
// machine state given back, and the tag file holds whole records but for a
// short write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t n = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
  const Fault fault = fault_of(data[3], data[4]);
  const std::string input(reinterpret_cast<const char*>(data + 5), size - 5);

  dirarad::testing::FakeDos dos;
  dirarad::testing::FakeDisplay display;
  const bool rumours = (flags & 1) != 0;
  dos.tail = rumours ? "in.dat /e" : "in.dat";
  if ((flags & 2) != 0) {
    dos.standard_output_info = 0x83;
    dos.standard_input_info = (flags & 4) != 0 ? 0x83 : 0x02;
  }
  if ((flags & 8) != 0) dos.add_file("C:\\VARO.TAG", "old");
  if ((flags & 16) == 0) dos.add_file("C:\\IN.DAT", input);
  if ((flags & 32) != 0) {
    // DOS 2.0, 2.10, 3.0 or 1.0.
    constexpr dirarad::DosVersion kVersions[] = {{2, 0}, {2, 10}, {3, 0}, {1, 0}};
    dos.dos_version = kVersions[flags >> 6];
  }
  if (n != 0) dos.fail_call(n, fault, (flags & 64) != 0);
  dos.break_setting = (flags & 128) != 0;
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
