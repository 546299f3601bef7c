/*
 * Checks how DOS names are resolved to host paths, against real files, directories and links made
 * in a temporary directory. Two fixtures each fill such a directory, and their tables of
 * ResolveCase rows go through expect_resolves, which puts the directory's DOS name in front and
 * compares error, device, path and existence. The first table covers spelling, links, errors and
 * devices; the second covers long host names reached through a shaped name or a numbered alias.
 * Plain tests at the end cover the drive, a byte zero in the name and the current directory. The
 * working directory belongs to the whole process, so tests that change it hold a WorkingDirectory,
 * which puts the former one back.
 */
#include "platform/linux_dos/host_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "testing/process.h"

namespace dirarad {
namespace {

namespace fs = std::filesystem;
using testing::dos_name_of;
using testing::TempDir;

// The working directory, for as long as the test needs another one.
class WorkingDirectory {
 public:
  // The old directory is read in the initialiser, before the body changes it. If the change
  // throws, no destructor runs, and none is needed, since the working directory is still the old
  // one.
  explicit WorkingDirectory(const fs::path& path) : kept_(fs::current_path()) {
    fs::current_path(path);
  }
  // A copy would go back to the kept directory a second time, at the end of its own life, perhaps
  // in the middle of another test.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { fs::current_path(kept_); }

 private:
  fs::path kept_;
};

// The defaults describe a plain failure: a row that expects an error can stop after it, because
// expect_resolves does not look at entry and exists then. A device row likewise stops after its
// device.
struct ResolveCase {
  const char* title;
  std::string name;  // after the temporary directory and a "\"
  std::uint16_t error = 0;
  DosDevice device = DosDevice::kNone;
  std::string entry = {};  // the host path under the temporary directory
  bool exists = false;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's title instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ResolveCase& c) { return out << c.title; }

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {
 protected:
  // Both members are built before this body runs, so the working directory is already the root
  // while the entries are made.
  ResolveTest() {
    // The names that differ only in case need a host file system that keeps them apart. No
    // TWIN.TXT is made, so that byte order must decide between Twin.txt and twin.txt ("T" is below
    // "t"), while DUO.TXT is there to win as the exact spelling. The literal "\xE4" stands apart
    // from "b.txt" because the escape would otherwise take the b as a further hex digit.
    for (const char* file : {"VARO.TAG", "Tags.Txt", "twin.txt", "Twin.txt", "DUO.TXT", "Duo.txt",
                             "duo.txt", "foo", "plain.txt", "nul.txt",
                             "\xE4"
                             "b.txt"}) {
      dir.write(file, "x");
    }
    fs::create_directory(dir / "Sub");
    dir.write("Sub/file.txt", "x");
    // The links hold relative targets, which the host resolves from the link's own directory, so
    // they work although the working directory is the root.
    fs::create_directory_symlink("Sub", dir / "linkdir");
    fs::create_symlink("Tags.Txt", dir / "link.txt");
    // Nothing called "nowhere" is made: the link is an entry of the directory, but following it
    // fails.
    fs::create_symlink("nowhere", dir / "dangling");
  }

  // At the root no name runs through the current directory, so every
  // part is looked up by name.
  WorkingDirectory at_root{"/"};
  // Declared after at_root, so it is destroyed first, and the working directory is changed back
  // after that.
  TempDir dir;
};

// The path is compared as text, with links not followed: LINK.TXT must give link.txt and not its
// target Tags.Txt. The checks are EXPECT, so one row can report several differences at once.
void expect_resolves(const TempDir& dir, const ResolveCase& c) {
  const HostName result = resolve_dos_name(dos_name_of(dir.path()) + "\\" + c.name);
  EXPECT_EQ(result.failure.error, c.error);
  EXPECT_EQ(result.device, c.device);
  // A row that expects an error or a device has no host path to compare.
  if (c.error != 0 || c.device != DosDevice::kNone) return;
  EXPECT_EQ(result.path, (dir / c.entry).string());
  EXPECT_EQ(result.exists, c.exists);
}

TEST_P(ResolveTest, ReachesTheEntryTheNameNames) { expect_resolves(dir, GetParam()); }

// A missing last part is no error: the row expects 0, exists false and a path that ends in the
// given spelling without its trailing dot, so NEW. gives NEW. A fault in a directory part gives 3,
// and this goes before a device name, as NODIR\NUL shows; a wildcard in the last part gives 2. The
// titles become test names, so they must be unique and hold only letters, digits and underscores.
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
        ResolveCase{"dangling_link_is_an_entry", "DANGLING", 0, DosDevice::kNone, "dangling", true},
        ResolveCase{"byte_128_up_kept_a_z_folded",
                    "\xE4"
                    "B.TXT",
                    0, DosDevice::kNone,
                    "\xE4"
                    "b.txt",
                    true},
        ResolveCase{"byte_128_up_not_folded",
                    "\xC4"
                    "B.TXT",
                    0, DosDevice::kNone,
                    "\xC4"
                    "B.TXT",
                    false},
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

// Entries whose names are no DOS names, reached by the later steps of the
// order: an entry DOS would shape to the part, then one whose alias it is.
class LongNameTest : public ::testing::TestWithParam<ResolveCase> {
 protected:
  // The directories are made first, since the files below go into them.
  LongNameTest() {
    for (const char* directory : {"Documents", "verylongdirname", "My Lists", "order", "UPPER"}) {
      fs::create_directory(dir / directory);
    }
    for (const char* file :
         {"Documents/tags.txt", "verylongdirname/t.txt", "My Lists/a.txt", "UPPER/b.txt",
          // One stem and extension, numbered in byte order: "L" before "l".
          "longtaglines.txt", "longtaxes.txt", "LongTable.txt",
          // The same stem, another extension or none.
          "longtaglines.bbs", "longtaglines",
          // A space, several dots, refused characters, a wildcard.
          "My Taglines.txt", "my.tag.lines.txt", "a+b=c [1].txt", "what?.txt",
          // Bytes 128 to 255 are bytes: the stem may cut a character.
          "\xC3\xA4rger-long.txt",
          "\xC3\xA4"
          "bcd\xC3\xA9-long.txt",
          // No base, no extension, an empty extension.
          ".profile", "    ", "long name.",
          // DOS names as they stand, which have no alias.
          "short.txt", "a~b.txt",
          // Those beside VARO.TAG and RUMOURS.BBS that neither names.
          "varo.tags", "Varo Tag", "rumours file.bbs",
          // Step before step: the exact spelling, an equal name, a shaped
          // one, several shaped alike, an alias.
          "order/LONGTA~1.TXT", "order/longtaglines.txt", "order/longtaxes.txt",
          "order/Longta~2.txt", "order/Document.s", "order/documents", "order/DocumentS",
          "order/DOCUMENTZ", "order/abcdef~1xyz", "order/abcdefgh.xyz", "order/abcdefghijk",
          "order/abc.defg"}) {
      dir.write(file, "x");
    }
    // Two digits: twelve of one stem, ten of another that shows the same
    // stem from the tenth on.
    for (int i = 1; i <= 12; ++i) dir.write("SeriesName" + std::to_string(100 + i) + ".txt", "x");
    // Counting from 101 keeps byte order and number order the same; with plain numbers, 10 would
    // sort before 2. The tenth file of either group has the alias SERIE~10.TXT, as the stem gives
    // up a letter for the second digit. SeriesName110.txt is the one reached, "S" being below "s".
    // SERIE~12.TXT fits the group of twelve alone, and SERIE~13.TXT fits neither.
    for (int i = 1; i <= 10; ++i) dir.write("seriefname" + std::to_string(100 + i) + ".txt", "x");
  }

  WorkingDirectory at_root{"/"};
  TempDir dir;
};

TEST_P(LongNameTest, ReachesTheEntryTheNameNames) { expect_resolves(dir, GetParam()); }

// The entry is the host's own spelling, with "/" between its parts, and must exist.
ResolveCase reaches(const char* title, std::string name, std::string entry) {
  return ResolveCase{title, std::move(name), 0, DosDevice::kNone, std::move(entry), true};
}

// Nothing is made on the disk: the row expects a path for an entry that is not there, spelt as
// given. The copy has to be taken before name is moved from. As the entry equals the name, this
// suits names without a directory part; ORDER\ABC.DEF is therefore written out in the table, with
// the entry order/ABC.DEF.
ResolveCase creates(const char* title, std::string name) {
  std::string entry = name;
  return ResolveCase{title, std::move(name), 0, DosDevice::kNone, std::move(entry), false};
}

// The entry and exists keep their defaults, which are not compared once an error is expected.
ResolveCase fails(const char* title, std::string name, std::uint16_t error) {
  return ResolveCase{title, std::move(name), error};
}

// A host name without a dot is shaped by taking eight bytes as the base and the next three as the
// extension: verylongdirname answers to VERYLONG.DIR. An alias takes up to six bytes of the stem,
// without spaces, inner dots or refused characters, then "~" and the place in byte order among
// names of the same stem and extension. So LongTable.txt, longtaglines.txt and longtaxes.txt are
// LONGTA~1 to LONGTA~3, and LONGTA~4.TXT is a new name. In "order", ABCDEF~1 reaches abcdefghijk,
// which sorts ahead of abcdef~1xyz because "g" is below "~".
INSTANTIATE_TEST_SUITE_P(
    Table, LongNameTest,
    ::testing::Values(
        reaches("exact_directory", "UPPER\\B.TXT", "UPPER/b.txt"),
        reaches("equal_directory", "ORDER\\DOCUMENTZ", "order/DOCUMENTZ"),
        reaches("shaped_directory", "DOCUMENT.S\\TAGS.TXT", "Documents/tags.txt"),
        reaches("shaped_directory_cut_extension", "VERYLONG.DIR\\T.TXT", "verylongdirname/t.txt"),
        reaches("alias_of_a_directory", "MYLIST~1\\A.TXT", "My Lists/a.txt"),
        reaches("alias_of_a_directory_ending_with_a_dot", "MYLIST~1.\\A.TXT", "My Lists/a.txt"),
        reaches("documents_alias", "DOCUME~1\\TAGS.TXT", "Documents/tags.txt"),
        reaches("alias_numbered_first_in_byte_order", "LONGTA~1.TXT", "LongTable.txt"),
        reaches("alias_second", "LONGTA~2.TXT", "longtaglines.txt"),
        reaches("alias_third", "LONGTA~3.TXT", "longtaxes.txt"),
        creates("alias_beyond_the_last", "LONGTA~4.TXT"),
        creates("alias_of_no_number", "LONGTA~.TXT"),
        creates("alias_number_with_a_leading_zero", "LONGTA~01.TXT"),
        reaches("alias_of_another_extension", "LONGTA~1.BBS", "longtaglines.bbs"),
        reaches("alias_without_an_extension", "LONGTA~1", "longtaglines"),
        reaches("shaped_without_an_extension", "LONGTAGL.INE", "longtaglines"),
        creates("alias_without_its_extension", "LONGTA~2"),
        reaches("alias_of_a_name_with_a_space", "MYTAGL~1.TXT", "My Taglines.txt"),
        reaches("alias_of_a_name_with_several_dots", "MYTAGL~2.TXT", "my.tag.lines.txt"),
        reaches("alias_leaves_refused_characters_out", "ABC1~1.TXT", "a+b=c [1].txt"),
        reaches("alias_leaves_wildcards_out", "WHAT~1.TXT", "what?.txt"),
        reaches("alias_keeps_bytes_128_up", "\xC3\xA4RGER~1.TXT", "\xC3\xA4rger-long.txt"),
        reaches("alias_counts_bytes",
                "\xC3\xA4"
                "BCD\xC3~1.TXT",
                "\xC3\xA4"
                "bcd\xC3\xA9-long.txt"),
        reaches("alias_of_no_base", "~1.PRO", ".profile"),
        reaches("alias_of_spaces_only", "~1", "    "),
        reaches("alias_of_an_empty_extension", "LONGNA~1", "long name."),
        creates("a_dos_name_has_no_alias", "SHORT~1.TXT"),
        reaches("a_tilde_in_a_dos_name", "A~B.TXT", "a~b.txt"),
        reaches("two_digits_take_room_from_the_stem", "SERIE~10.TXT", "SeriesName110.txt"),
        reaches("nine_is_the_last_of_one_digit", "SERIES~9.TXT", "SeriesName109.txt"),
        reaches("two_digits_of_the_one_group_that_has_them", "SERIE~12.TXT", "SeriesName112.txt"),
        creates("a_short_stem_with_two_digits", "SERIES~10.TXT"),
        creates("past_every_group", "SERIE~13.TXT"),
        reaches("exact_spelling_before_an_alias", "ORDER\\LONGTA~1.TXT", "order/LONGTA~1.TXT"),
        reaches("equal_name_before_an_alias", "ORDER\\LONGTA~2.TXT", "order/Longta~2.txt"),
        reaches("equal_name_before_a_shaped_one", "ORDER\\DOCUMENT.S", "order/Document.s"),
        reaches("first_shaped_in_byte_order", "ORDER\\DOCUMENT.Z", "order/DOCUMENTZ"),
        reaches("shaped_before_an_alias", "ORDER\\ABCDEF~1.XYZ", "order/abcdef~1xyz"),
        reaches("alias_of_a_name_that_shapes", "ORDER\\ABCDEF~1", "order/abcdefghijk"),
        ResolveCase{"a_name_with_a_dot_is_not_shaped", "ORDER\\ABC.DEF", 0, DosDevice::kNone,
                    "order/ABC.DEF", false},
        reaches("shaped_with_a_long_extension", "ORDER\\ABCDEFGH.IJK", "order/abcdefghijk"),
        creates("varo_tag_spelt_as_given", "VARO.TAG"),
        creates("rumours_file_spelt_as_given", "RUMOURS.BBS"),
        creates("a_missing_alias_spelt_as_given", "RUMOUR~2.BBS"),
        fails("shaped_name_as_a_directory_of_a_file", "LONGTAGL.INE\\X", 3),
        fails("alias_of_a_file_as_a_directory", "LONGTA~2.TXT\\X", 3),
        fails("missing_alias_as_a_directory", "MYLIST~2\\A.TXT", 3)),
    [](const auto& test) { return std::string(test.param.title); });

// The second name is a bare root, with no part after it to look up, so the drive letter alone must
// bring the error.
TEST(ResolveDriveTest, AnotherDriveIsAPathThatDoesNotExist) {
  EXPECT_EQ(resolve_dos_name("D:\\TMP\\X").failure.error, 3);
  EXPECT_EQ(resolve_dos_name("A:\\").failure.error, 3);
}

TEST(ResolveDriveTest, TheNameEndsAtItsFirstByteZero) {
  TempDir dir;
  dir.write("A.TXT", "x");
  // The length 3 is needed: without it the literal would end at its zero byte and add nothing.
  // Were the bytes after the zero read, A.TXT would be used as a directory and the result would be
  // error 3, as for PLAIN.TXT\X in the first table.
  const std::string name = dos_name_of(dir / "A.TXT") + std::string("\0\\X", 3);
  const HostName result = resolve_dos_name(name);
  EXPECT_EQ(result.failure.error, 0);
  EXPECT_TRUE(result.exists);
}

TEST(CurrentDirectoryTest, IsTheWorkingDirectoryUpperCasedWithBackslashes) {
  TempDir dir;
  fs::create_directories(dir / "Work/sub");
  const WorkingDirectory inside(dir / "Work/sub");
  // The result has no drive and no leading backslash, so substr(3) takes the three bytes of "C:\"
  // off the full name before comparing.
  EXPECT_EQ(dos_current_directory(), dos_name_of(dir / "Work/sub").substr(3));
}

TEST(CurrentDirectoryTest, TheRootIsEmpty) {
  // At the root nothing is left after "C:\", and the result is an empty string, not a missing one.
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
  // Declared after dir, so the process leaves the directory before dir is destroyed.
  const WorkingDirectory inside(dir / "Work");
  // The part after the current directory may follow either separator, and the directory must be
  // recognised before both.
  for (const std::string separator : {"\\", "/"}) {
    const HostName result =
        resolve_dos_name("C:\\" + *dos_current_directory() + separator + "FILE.TXT");
    ASSERT_EQ(result.failure.error, 0);
    // This compares the files themselves and not their paths as text, so any spelling that leads
    // to Work/file.txt passes, and WORK/FILE.TXT, a file of its own, does not.
    EXPECT_TRUE(fs::equivalent(result.path, dir / "Work/file.txt")) << separator;
  }
}

}  // namespace
}  // namespace dirarad
