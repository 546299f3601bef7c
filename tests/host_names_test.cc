#include "platform/host_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "testing/process.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::dos_name_of;

// The working directory, for as long as the test needs another one.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& path) : kept_(fs::current_path()) {
    fs::current_path(path);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { fs::current_path(kept_); }

 private:
  fs::path kept_;
};

struct ResolveCase {
  const char* title;
  std::string name;  // after the temporary directory and a "\"
  std::uint16_t error = 0;
  DosDevice device = DosDevice::kNone;
  std::string entry = {};  // the host path under the temporary directory
  bool exists = false;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c) { return out << c.title; }

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {
 protected:
  ResolveTest() {
    for (const char* file : {"VARO.TAG", "Tags.Txt", "twin.txt", "Twin.txt", "DUO.TXT", "Duo.txt",
                             "duo.txt", "foo", "plain.txt", "nul.txt", "\xE4" "b.txt"}) {
      dir.write(file, "x");
    }
    fs::create_directory(dir / "Sub");
    dir.write("Sub/file.txt", "x");
    fs::create_directory_symlink("Sub", dir / "linkdir");
    fs::create_symlink("Tags.Txt", dir / "link.txt");
    fs::create_symlink("nowhere", dir / "dangling");
  }

  // At the root no name runs through the current directory, so every
  // part is looked up by name.
  WorkingDirectory at_root{"/"};
  TempDir dir;
};

TEST_P(ResolveTest, ReachesTheEntryTheNameNames) {
  const ResolveCase& c = GetParam();
  const HostName result = resolve_dos_name(dos_name_of(dir.path()) + "\\" + c.name);
  EXPECT_EQ(result.failure.error, c.error);
  EXPECT_EQ(result.device, c.device);
  if (c.error != 0 || c.device != DosDevice::kNone) return;
  EXPECT_EQ(result.path, (dir / c.entry).string());
  EXPECT_EQ(result.exists, c.exists);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTest,
    ::testing::Values(
        ResolveCase{"exact_spelling", "VARO.TAG", 0, DosDevice::kNone, "VARO.TAG", true},
        ResolveCase{"other_case", "TAGS.TXT", 0, DosDevice::kNone, "Tags.Txt", true},
        ResolveCase{"only_case_differs_first_in_byte_order", "TWIN.TXT", 0, DosDevice::kNone,
                    "Twin.txt", true},
        ResolveCase{"only_case_differs_exact_wins", "DUO.TXT", 0, DosDevice::kNone, "DUO.TXT",
                    true},
        ResolveCase{"trailing_dot", "FOO.", 0, DosDevice::kNone, "foo", true},
        ResolveCase{"directory_part", "SUB\\FILE.TXT", 0, DosDevice::kNone, "Sub/file.txt", true},
        ResolveCase{"slash_separator", "SUB/FILE.TXT", 0, DosDevice::kNone, "Sub/file.txt", true},
        ResolveCase{"directory_part_with_trailing_dot", "SUB.\\FILE.TXT", 0, DosDevice::kNone,
                    "Sub/file.txt", true},
        ResolveCase{"symbolic_link_to_a_directory", "LINKDIR\\FILE.TXT", 0, DosDevice::kNone,
                    "linkdir/file.txt", true},
        ResolveCase{"symbolic_link_to_a_file", "LINK.TXT", 0, DosDevice::kNone, "link.txt", true},
        ResolveCase{"dangling_link_is_an_entry", "DANGLING", 0, DosDevice::kNone, "dangling",
                    true},
        ResolveCase{"byte_128_up_kept_a_z_folded", "\xE4" "B.TXT", 0, DosDevice::kNone,
                    "\xE4" "b.txt", true},
        ResolveCase{"byte_128_up_not_folded", "\xC4" "B.TXT", 0, DosDevice::kNone,
                    "\xC4" "B.TXT", false},
        ResolveCase{"missing_gets_the_given_spelling", "NEW.TXT", 0, DosDevice::kNone, "NEW.TXT",
                    false},
        ResolveCase{"missing_with_trailing_dot", "NEW.", 0, DosDevice::kNone, "NEW", false},
        ResolveCase{"empty_part", "SUB\\\\FILE.TXT", 3},
        ResolveCase{"ends_with_a_separator", "SUB\\", 3},
        ResolveCase{"star_in_a_directory_part", "S*B\\FILE.TXT", 3},
        ResolveCase{"question_mark_in_a_directory_part", "S?B\\FILE.TXT", 3},
        ResolveCase{"file_used_as_a_directory", "PLAIN.TXT\\X", 3},
        ResolveCase{"missing_directory", "NODIR\\X", 3},
        ResolveCase{"dangling_link_as_a_directory", "DANGLING\\X", 3},
        ResolveCase{"wildcard_in_the_last_part", "F*.TXT", 2},
        ResolveCase{"nul", "NUL", 0, DosDevice::kNul},
        ResolveCase{"nul_with_an_extension_over_a_host_file", "NUL.TXT", 0, DosDevice::kNul},
        ResolveCase{"con_in_a_directory", "SUB\\CON", 0, DosDevice::kCon},
        ResolveCase{"con_with_trailing_dot", "CON.", 0, DosDevice::kCon},
        ResolveCase{"aux", "AUX.DAT", 0, DosDevice::kAux},
        ResolveCase{"prn", "PRN", 0, DosDevice::kPrn},
        ResolveCase{"com1", "COM1", 0, DosDevice::kCom1},
        ResolveCase{"com4", "COM4.X", 0, DosDevice::kCom4},
        ResolveCase{"lpt1", "LPT1", 0, DosDevice::kLpt1},
        ResolveCase{"lpt3", "LPT3", 0, DosDevice::kLpt3},
        ResolveCase{"device_in_a_missing_directory", "NODIR\\NUL", 3},
        ResolveCase{"com5_is_a_file", "COM5", 0, DosDevice::kNone, "COM5", false},
        ResolveCase{"conx_is_a_file", "CONX", 0, DosDevice::kNone, "CONX", false}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(ResolveDriveTest, AnotherDriveIsAPathThatDoesNotExist) {
  EXPECT_EQ(resolve_dos_name("D:\\TMP\\X").failure.error, 3);
  EXPECT_EQ(resolve_dos_name("A:\\").failure.error, 3);
}

TEST(ResolveDriveTest, TheNameEndsAtItsFirstByteZero) {
  TempDir dir;
  dir.write("A.TXT", "x");
  const std::string name = dos_name_of(dir / "A.TXT") + std::string("\0\\X", 3);
  const HostName result = resolve_dos_name(name);
  EXPECT_EQ(result.failure.error, 0);
  EXPECT_TRUE(result.exists);
}

TEST(CurrentDirectoryTest, IsTheWorkingDirectoryUpperCasedWithBackslashes) {
  TempDir dir;
  fs::create_directories(dir / "Work/sub");
  const WorkingDirectory inside(dir / "Work/sub");
  EXPECT_EQ(dos_current_directory(), dos_name_of(dir / "Work/sub").substr(3));
}

TEST(CurrentDirectoryTest, TheRootIsEmpty) {
  const WorkingDirectory inside("/");
  EXPECT_EQ(dos_current_directory(), "");
}

// The current directory's own parts are not looked up again by name: a
// neighbour that differs only in case (and would be the exact match) does
// not take its place.
TEST(CurrentDirectoryTest, ANameThroughItReachesTheWorkingDirectory) {
  TempDir dir;
  fs::create_directory(dir / "Work");
  fs::create_directory(dir / "WORK");
  dir.write("Work/file.txt", "working");
  dir.write("WORK/FILE.TXT", "neighbour");
  const WorkingDirectory inside(dir / "Work");
  for (const std::string separator : {"\\", "/"}) {
    const HostName result =
        resolve_dos_name("C:\\" + *dos_current_directory() + separator + "FILE.TXT");
    ASSERT_EQ(result.failure.error, 0);
    EXPECT_TRUE(fs::equivalent(result.path, dir / "Work/file.txt")) << separator;
  }
}

}  // namespace
}  // namespace dirarad
