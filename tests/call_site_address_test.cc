// The address in a run-time error report is fixed for each of the
// converter's call sites: users quote it, so it must not move from build to
// build or release to release.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/driver.h"
#include "services/run_frame.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"
#include "testing/process.h"
#include "testing/records.h"
#include "testing/report_line.h"

namespace dirarad {
namespace {

using testing::DosCall;
using testing::DosCallKind;
using testing::FakeDos;
using testing::Fault;

struct AddressCase {
  const char* name;
  const char* tail;
  const char* file;  // made with the content below, or null
  std::string content;
  const char* directory;  // made, or null
  // The failing_call-th call of this kind fails, out of handles (0: none).
  DosCallKind kind;
  int failing_call;
  std::uint16_t offset;
};

std::string address_in(const std::string& output) {
  const auto at = output.find(" at address ");
  return at == std::string::npos ? "" : output.substr(at + 12, 9);
}

class CallSiteAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CallSiteAddress, IsTheCallSitesOwn) {
  const AddressCase& c = GetParam();
  FakeDos dos;
  testing::FakeDisplay display;
  dos.tail = c.tail;
  if (c.file) dos.add_file(c.file, c.content);
  if (c.directory) dos.add_directory(c.directory);
  int calls = 0;
  dos.fault_hook = [&](const DosCall& call) -> std::optional<Fault> {
    if (call.kind == c.kind && ++calls == c.failing_call) {
      return Fault::dos_error(dos_error::kTooManyOpenFiles);
    }
    return std::nullopt;
  };
  run_program(dos, display, run_driver);
  char expected[10];
  std::snprintf(expected, sizeof expected, "1000:%04X", c.offset);
  EXPECT_EQ(address_in(dos.output), expected) << dos.output;
}

constexpr const char* kList = "C:\\T.TXT";
constexpr const char* kRumours = "C:\\R.BBS";
constexpr DosCallKind kOpen = DosCallKind::kOpen;
constexpr DosCallKind kRead = DosCallKind::kRead;
constexpr DosCallKind kWrite = DosCallKind::kWrite;
constexpr DosCallKind kClose = DosCallKind::kClose;

INSTANTIATE_TEST_SUITE_P(
    EachSite, CallSiteAddress,
    ::testing::Values(
        AddressCase{"OpenTheList", "missing.txt", nullptr, "", nullptr, kOpen, 0, 0x00C1},
        AddressCase{"OpenTheRumoursFile", "r.bbs /e", nullptr, "", kRumours, kOpen, 0, 0x00A4},
        AddressCase{"CreateTheTagFile", "t.txt", kList, "a", "C:\\VARO.TAG", kOpen, 0, 0x00E0},
        AddressCase{"CloseTheNewTagFile", "t.txt", kList, "a", nullptr, kClose, 2, 0x00EB},
        AddressCase{"OpenTheTagFile", "t.txt", kList, "a", nullptr, kOpen, 4, 0x010A},
        AddressCase{"TestTheEndOfTheList", "t.txt", kList, "a", nullptr, kRead, 1, 0x011C},
        AddressCase{"ReadALine", "t.txt", kList, std::string(2000, 'x'), nullptr, kRead, 2, 0x0213},
        // Each LF of a run of them is joined to the line alone.
        AddressCase{"JoinALongLineByteByByte", "t.txt", kList, std::string(40000, '\n'), nullptr,
                    kOpen, 0, 0x0290},
        AddressCase{"JoinALongLine", "t.txt", kList, std::string(40000, 'x'), nullptr, kOpen, 0,
                    0x02C5},
        AddressCase{"FinishALongLine", "t.txt", kList, std::string(32800, 'x'), nullptr, kOpen, 0,
                    0x02E8},
        AddressCase{"ReadARumour", "r.bbs /e", kRumours, testing::rumours_record("one"), nullptr,
                    kRead, 1, 0x0348},
        AddressCase{"WriteARecord", "t.txt", kList, "a", nullptr, kWrite, 5, 0x03D1},
        AddressCase{"CloseTheList", "t.txt", kList, "a", nullptr, kClose, 3, 0x0175},
        AddressCase{"CloseTheTagFile", "t.txt", kList, "a", nullptr, kClose, 4, 0x0180}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The report as the program itself prints it, as the README shows it.
TEST(CallSiteAddressEndToEnd, AMissingList) {
  testing::TempDir dir;
  const auto result = testing::run_dirarad({"missing.txt"}, testing::run_in(dir));
  EXPECT_EQ(result.output,
            "\r\nFile not found in line 0 of module DIRARAD  at address 1000:00C1\r\n");
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace dirarad
