/*
 * Checks the DOS rules for characters, device names and parts of file names, first through tables
 * of single cases. Expected values are written out by hand, with an empty optional for a part that
 * is refused and an empty string for a name that is no device. The last test then feeds random
 * parts both to the shaping function and to the full normalisation of a path, and requires the two
 * to accept, shape and refuse alike.
 */
#include "dos/dos_name_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "services/names.h"
#include "services/run.h"
#include "services/run_error.h"
#include "testing/fake_display.h"
#include "testing/fake_dos.h"

namespace dirarad {
namespace {

TEST(DosUpperTest, OnlyTheLettersAToZ) {
  struct Case {
    unsigned char byte;
    unsigned char upper;
  };
  // The backtick, the brace and the at sign sit just outside the letter ranges, so a bound that is
  // off by one shows up here.
  for (const Case c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{'A', 'A'}, Case{'`', '`'},
                       Case{'{', '{'}, Case{'@', '@'}, Case{'~', '~'}, Case{0xE1, 0xE1},
                       Case{0xE4, 0xE4}, Case{0xFF, 0xFF}, Case{0, 0}}) {
    // The cast to int makes a failure print the byte's number, since an unsigned char would be
    // printed as a raw character.
    EXPECT_EQ(dos_upper(c.byte), c.upper) << int{c.byte};
  }
  EXPECT_EQ(dos_upper_cased("tags.Txt\xE4\xC4"), "TAGS.TXT\xE4\xC4");
  EXPECT_TRUE(equal_when_upper_cased("Tags.txt", "TAGS.TXT"));
  // 0xE4 and 0xC4 lie 0x20 apart, as a lower and an upper case letter do, so folding by that bit
  // alone would wrongly make them equal.
  EXPECT_FALSE(equal_when_upper_cased("\xE4", "\xC4"));
  EXPECT_FALSE(equal_when_upper_cased("TAGS", "TAGS.TXT"));
}

TEST(DosCharacterTest, SeparatorsAndWildcards) {
  EXPECT_TRUE(is_dos_separator('\\'));
  EXPECT_TRUE(is_dos_separator('/'));
  EXPECT_FALSE(is_dos_separator(':'));
  EXPECT_TRUE(is_dos_wildcard('*'));
  EXPECT_TRUE(is_dos_wildcard('?'));
  EXPECT_FALSE(is_dos_wildcard('.'));
  EXPECT_TRUE(has_dos_wildcard("F?O"));
  EXPECT_FALSE(has_dos_wildcard("FOO.TXT"));
}

// Every byte: the control bytes and eleven characters are refused; the
// space, DEL and bytes 128 to 255 are name characters.
TEST(DosCharacterTest, TheRefusedCharacters) {
  const std::string refused = "\"+,:;<=>[]|";
  for (int c = 0; c < 256; ++c) {
    // The dot, the wildcards and both separators are expected to pass here, since this predicate
    // covers neither splitting a path nor matching.
    const bool expected = c < 32 || refused.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(is_refused_in_names(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(ReservedDeviceTest, TheBaseNameOfAPartInAnyCase) {
  struct Case {
    const char* part;
    const char* device;
  };
  // The base name ends at the first dot, so "PRN.A.B" gives PRN while ".CON" has an empty base. A
  // colon is not cut off, which is why "LPT1:" is no device.
  for (const Case c :
       {Case{"CON", "CON"}, Case{"con.txt", "CON"}, Case{"Nul", "NUL"}, Case{"aux.", "AUX"},
        Case{"PRN.A.B", "PRN"}, Case{"COM1", "COM1"}, Case{"com4.x", "COM4"}, Case{"LPT1", "LPT1"},
        Case{"lpt3", "LPT3"}, Case{"COM5", ""}, Case{"LPT4", ""}, Case{"CONX", ""}, Case{"CO", ""},
        Case{"CLOCK$", ""}, Case{"KYBD", ""}, Case{"LPT1:", ""}, Case{"", ""}, Case{".CON", ""}}) {
    EXPECT_EQ(reserved_device_name(c.part), c.device) << c.part;
  }
}

struct ShapeCase {
  const char* title;
  const char* part;
  std::optional<std::string> shaped;  // none: refused
};

// Lets GoogleTest print the title for a parameter rather than the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ShapeCase& c) { return out << c.title; }

class ShapedNamePartTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapedNamePartTest, ShapesOrRefuses) {
  EXPECT_EQ(shaped_name_part(GetParam().part), GetParam().shaped);
}

constexpr std::nullopt_t kRefused = std::nullopt;

// A part without a dot gets one after eight characters: "verylongdirname" becomes VERYLONG.DIR and
// the rest is dropped. That implied dot counts, so the written one in "ABCDEFGHI.TXT" is a second
// dot and the part is refused. Titles become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapedNamePartTest,
    ::testing::Values(ShapeCase{"upper_cased", "varo.tag", "VARO.TAG"},
                      ShapeCase{"ninth_character_begins_the_extension", "documents", "DOCUMENT.S"},
                      ShapeCase{"extension_of_three", "ABCDEFGHIJKL", "ABCDEFGH.IJK"},
                      ShapeCase{"eight_stay", "ABCDEFGH", "ABCDEFGH"},
                      ShapeCase{"long_extension_cut", "ABC.DEFG", "ABC.DEF"},
                      ShapeCase{"both_cut", "ABCDEFGH.IJKLM", "ABCDEFGH.IJK"},
                      ShapeCase{"a_dot_after_the_ninth", "ABCDEFGHI.TXT", kRefused},
                      ShapeCase{"two_dots", "A.B.C", kRefused},
                      ShapeCase{"dropped_characters_are_tested", "AB.DEF+", kRefused},
                      ShapeCase{"a_dot_after_dropped_characters", "ABC.DEFG.", kRefused},
                      ShapeCase{"final_dot_kept", "FOO.", "FOO."}, ShapeCase{"dot", ".", "."},
                      ShapeCase{"dot_dot", "..", ".."}, ShapeCase{"three_dots", "...", kRefused},
                      ShapeCase{"dot_first", ".FOO", kRefused},
                      ShapeCase{"dot_dot_first", "..FOO", kRefused}, ShapeCase{"empty", "", ""},
                      ShapeCase{"plus", "A+B", kRefused},
                      ShapeCase{"double_quote", "A\"B", kRefused},
                      ShapeCase{"tab", "A\tB", kRefused}, ShapeCase{"space", "a b", "A B"},
                      ShapeCase{"other_punctuation", "A#B$C~D", "A#B$C~D"},
                      ShapeCase{"bytes_128_up_unchanged", "\x80\xE4", "\x80\xE4"},
                      ShapeCase{"wildcard_kept", "FOO*", "FOO*"},
                      ShapeCase{"wildcard_dropped", "ABC.DEF*", "ABC.DEF"},
                      ShapeCase{"long_name", "verylongdirname", "VERYLONG.DIR"}),
    [](const auto& test) { return std::string(test.param.title); });

// The shaping is the one the normalisation of names makes of each part:
// the same for thousands of parts of the characters that matter, "." and
// ".." aside (the normalisation resolves them where they stand).
TEST(ShapingTest, AsTheNormalisationShapesAPart) {
  testing::FakeDos dos;
  testing::FakeDisplay display;
  // Qualified because the test body belongs to a class derived from GoogleTest's Test, whose own
  // Run member would be found first.
  dirarad::Run run{dos, display};
  const std::string alphabet = std::string("aZbY.~ *\x80+\t", 11);
  // A fixed seed and a plain remainder, with no library distribution, give the same parts on every
  // run.
  std::mt19937 random(14);
  for (int n = 0; n < 20000; ++n) {
    std::string part;
    // Lengths run from 0 to 14, past the 12 characters of a full name with its dot, so that both
    // cuts and dropped characters occur.
    const std::size_t length = random() % 15;
    for (std::size_t i = 0; i < length; ++i) part += alphabet[random() % alphabet.size()];
    const std::optional<std::string> shaped = shaped_name_part(part);
    if (shaped == "." || shaped == "..") continue;
    try {
      const NormalisedName normalised = normalise(run, "C:\\X\\" + part);
      ASSERT_TRUE(shaped.has_value()) << part;
      EXPECT_EQ(normalised.name, "C:\\X\\" + *shaped) << part;
      // The flag is compared with the part before shaping: a wildcard that the cut drops, as in
      // "ABC.DEF*", still counts.
      EXPECT_EQ(normalised.wildcard_in_last_part, has_dos_wildcard(part)) << part;
    } catch (const RunTimeError& error) {
      ASSERT_EQ(error.number, error_number::kBadFileName) << part;
      // The message is evaluated only when the expectation fails, and then the optional holds a
      // value to print.
      EXPECT_FALSE(shaped.has_value()) << part << " as " << *shaped;
    }
  }
}

}  // namespace
}  // namespace dirarad
