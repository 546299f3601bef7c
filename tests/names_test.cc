/*
 * Checks how a name as typed becomes a full DOS path, and which names stand for devices. The path
 * cases run normalise against a fake DOS whose drives and current directories are set first, and
 * compare either the finished name and its wildcard flag or the number of the error thrown. The
 * device cases need no such state: device_test works from the name alone and gives 0 or a negative
 * code.
 */
#include "services/names.h"

#include <gtest/gtest.h>

#include <string>

#include "services/run_error.h"
#include "testing/fake_run.h"

namespace dirarad {
namespace {

using testing::FakeRun;

// An error of 0 means that the name is accepted; otherwise only the error number is compared, and
// normalised and wildcard are ignored.
struct NormaliseCase {
  const char* title;
  std::string name;
  std::string normalised;  // empty when the name is refused
  std::uint8_t error = 0;
  bool wildcard = false;
};

// What normalise makes of a name, or the error it raises, with C: as the
// current drive, \WORK\SUB its current directory, and \DOS that of A:.
class NormaliseTest : public FakeRun, public ::testing::TestWithParam<NormaliseCase> {
 protected:
  // Directories are given without the drive or outer backslashes. Q: is not set up, which the
  // unknown_drive cases rely on.
  NormaliseTest() {
    dos.directories_of_drives['C'] = "WORK\\SUB";
    dos.drives.insert('A');
    dos.directories_of_drives['A'] = "DOS";
  }
};

TEST_P(NormaliseTest, ShapesOrRefusesTheName) {
  const NormaliseCase& c = GetParam();
  if (c.error != 0) {
    try {
      const NormalisedName result = normalise(run, c.name);
      // Without this, a name wrongly accepted would pass the test, as there would be no error to
      // compare.
      ADD_FAILURE() << "accepted as " << result.name;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, c.error);
    }
    return;
  }
  const NormalisedName result = normalise(run, c.name);
  EXPECT_EQ(result.name, c.normalised);
  EXPECT_EQ(result.wildcard_in_last_part, c.wildcard);
}

// Twelve parts of nine characters after C:\WORK\SUB\ make 120 characters.
std::string deep_path() {
  std::string path;
  for (int i = 0; i < 12; ++i) path += "ABCDEFGH\\";
  return path;
}

constexpr std::uint8_t kBad = error_number::kBadFileName;
// Expected for Q:FOO, which needs the drive's current directory; Q:\FOO is complete without it and
// is accepted.
constexpr std::uint8_t kUnavailable = error_number::kDeviceUnavailable;

INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"relative", "varo.tag", "C:\\WORK\\SUB\\VARO.TAG"},
        NormaliseCase{"dot_part", ".\\VARO.TAG", "C:\\WORK\\SUB\\VARO.TAG"},
        NormaliseCase{"dot_dot_part", "..\\VARO.TAG", "C:\\WORK\\VARO.TAG"},
        NormaliseCase{"two_dot_dot_parts", "..\\..\\X", "C:\\X"},
        NormaliseCase{"above_the_root", "..\\..\\..\\X", "", kBad},
        NormaliseCase{"absolute", "C:\\X\\Y.TXT", "C:\\X\\Y.TXT"},
        NormaliseCase{"absolute_dot_part", "\\.\\X", "C:\\X"},
        NormaliseCase{"drive_alone", "C:", "C:\\WORK\\SUB\\"},
        NormaliseCase{"lower_case_drive", "c:x", "C:\\WORK\\SUB\\X"},
        NormaliseCase{"other_drive", "A:B", "A:\\DOS\\B"},
        NormaliseCase{"slash_from_root", "/E", "C:/E"},
        NormaliseCase{"slash_kept", "A/EB.TXT", "C:\\WORK\\SUB\\A/EB.TXT"},
        NormaliseCase{"long_base", "ABCDEFGHIJKL", "C:\\WORK\\SUB\\ABCDEFGH.IJK"},
        NormaliseCase{"long_extension", "ABC.DEFG", "C:\\WORK\\SUB\\ABC.DEF"},
        NormaliseCase{"both_long", "ABCDEFGH.IJKLM", "C:\\WORK\\SUB\\ABCDEFGH.IJK"},
        NormaliseCase{"dot_after_inserted_dot", "ABCDEFGHI.TXT", "", kBad},
        NormaliseCase{"second_dot", "A.B.C", "", kBad},
        NormaliseCase{"dots_after_name", "AB..", "", kBad},
        NormaliseCase{"dot_start", ".FOO", "", kBad}, NormaliseCase{"three_dots", "...", "", kBad},
        NormaliseCase{"root_dot_dot", "C:\\..", "", kBad},
        NormaliseCase{"empty_extension", "FOO.", "C:\\WORK\\SUB\\FOO."},
        NormaliseCase{"dot", ".", "C:\\WORK\\SUB\\"}, NormaliseCase{"dot_dot", "..", "C:\\WORK\\"},
        NormaliseCase{"plus", "A+B", "", kBad}, NormaliseCase{"quote", "A\"B", "", kBad},
        NormaliseCase{"tab", "A\tB", "", kBad},
        NormaliseCase{"colon_after_drive", "C:A:B", "", kBad},
        NormaliseCase{"refused_in_dropped_part", "ABC.DEF|", "", kBad},
        NormaliseCase{"space", "A B", "C:\\WORK\\SUB\\A B"},
        NormaliseCase{"hash_dollar_tilde", "A#$~B", "C:\\WORK\\SUB\\A#$~B"},
        NormaliseCase{"byte_128", "A\x80", "C:\\WORK\\SUB\\A\x80"},
        NormaliseCase{"wildcard_star", "FOO*", "C:\\WORK\\SUB\\FOO*", 0, true},
        NormaliseCase{"wildcard_question", "F?O", "C:\\WORK\\SUB\\F?O", 0, true},
        NormaliseCase{"wildcard_in_directory", "*\\FOO", "C:\\WORK\\SUB\\*\\FOO"},
        NormaliseCase{"unknown_drive_relative", "Q:FOO", "", kUnavailable},
        NormaliseCase{"unknown_drive_absolute", "Q:\\FOO", "Q:\\FOO"},
        NormaliseCase{"129_characters", deep_path() + "ABCDE.FGH",
                      "C:\\WORK\\SUB\\" + deep_path() + "ABCDE.FGH"},
        NormaliseCase{"130_characters", deep_path() + "ABCDEF.GHI", "", kBad},
        // The separator that ends a "." part counts before the part goes.
        NormaliseCase{"dot_part_within_129", deep_path() + "ABCDEF\\.\\X",
                      "C:\\WORK\\SUB\\" + deep_path() + "ABCDEF\\X"},
        NormaliseCase{"dot_part_beyond_129", deep_path() + "ABCDEFG\\.\\X", "", kBad}),
    [](const auto& test) { return std::string(test.param.title); });

class Normalise : public FakeRun, public ::testing::Test {};

// C: is at its root here, as NormaliseTest's set-up does not run. Drive, separator, an empty
// directory and another separator simply joined would put two backslashes before X.
TEST_F(Normalise, TheRootDirectoryGivesOneSeparator) {
  EXPECT_EQ(normalise(run, "x").name, "C:\\X");
}

// Counting the calls shows that the drive's directory is not even asked for, where the result
// alone could not tell.
TEST_F(Normalise, AnAbsoluteNameAsksForNoCurrentDirectory) {
  normalise(run, "C:\\X");
  EXPECT_EQ(dos.count(testing::DosCallKind::kCurrentDirectory), 0u);
}

struct DeviceTestCase {
  const char* title;
  std::string name;
  std::int8_t code;
};

class DeviceTestTest : public ::testing::TestWithParam<DeviceTestCase> {};

TEST_P(DeviceTestTest, GivesTheDeviceCode) {
  EXPECT_EQ(device_test(GetParam().name), GetParam().code);
}

// A known four-character name must have a colon right after it; case and the text behind the colon
// do not matter. KYB: has its colon fourth and KYBDX: sixth, and in C:\KYBD: the fifth character
// is Y, so these give 0. COM3: has the colon in place, but the name is not a known one.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceTestTest,
    ::testing::Values(
        DeviceTestCase{"keyboard", "KYBD:", -1}, DeviceTestCase{"lower_case", "kybd:", -1},
        DeviceTestCase{"text_after_colon", "KYBD:XYZ", -1}, DeviceTestCase{"screen", "SCRN:", -2},
        DeviceTestCase{"console", "CONS:", -3}, DeviceTestCase{"first_serial", "COM1:", -4},
        DeviceTestCase{"second_serial", "com2:", -5},
        DeviceTestCase{"first_printer", "LPT1:BIN", -6},
        DeviceTestCase{"second_printer", "LPT2:", -7}, DeviceTestCase{"third_printer", "Lpt3:", -8},
        DeviceTestCase{"pipe", "PIPE:", -9}, DeviceTestCase{"no_colon", "KYBD", 0},
        DeviceTestCase{"colon_not_fifth", "KYB:", 0},
        DeviceTestCase{"fifth_not_colon", "KYBDX:", 0}, DeviceTestCase{"dos_device_name", "CON", 0},
        DeviceTestCase{"unknown_device", "COM3:", 0},
        DeviceTestCase{"drive_and_name", "C:\\KYBD:", 0}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace dirarad
