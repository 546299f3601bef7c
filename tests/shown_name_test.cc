/*
 * Checks how a file name is made fit to print on a terminal: control bytes, and bytes that do not
 * form valid UTF-8, come out as \xNN with capital hex digits, and the rest stays as it is. Each
 * table row gives a name, whether the terminal takes UTF-8, and the exact text expected.
 */
#include "platform/charset/shown_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace dirarad {
namespace {

struct NameCase {
  const char* what;
  std::string name;
  bool utf8;
  std::string shown;
};

std::string case_name(const testing::TestParamInfo<NameCase>& test) {
  std::string name;
  for (const char c : std::string(test.param.what)) {
    // The cast matters, since isalnum() is undefined for negative char values. Descriptions must
    // still differ once their other characters have become underscores.
    name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

class ShownNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ShownNameTest, NoByteReachesTheTerminalAsAControl) {
  EXPECT_EQ(shown_name(GetParam().name, GetParam().utf8), GetParam().shown);
}

// A bad sequence is escaped byte by byte, not dropped: E2 80 without its third byte gives
// \xE2\x80.
INSTANTIATE_TEST_SUITE_P(
    Names, ShownNameTest,
    testing::Values(
        NameCase{"plain", "My Taglines.txt", true, "My Taglines.txt"},
        NameCase{"escape sequence", "a\x1b]2;OWNED\x1b\\.txt", true, "a\\x1B]2;OWNED\\x1B\\.txt"},
        NameCase{"tab, LF and DEL", "a\tb\nc\x7f", true, "a\\x09b\\x0Ac\\x7F"},
        NameCase{"UTF-8 letters kept", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", true,
                 "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
        NameCase{"UTF-8 letters escaped outside UTF-8", "Caf\xc3\xa9", false, "Caf\\xC3\\xA9"},
        NameCase{"C1 control (CSI) as UTF-8",
                 "a\xc2\x9b"
                 "2J",
                 true, "a\\xC2\\x9B2J"},
        NameCase{"raw C1 byte",
                 "a\x9b"
                 "2J",
                 true, "a\\x9B2J"},
        NameCase{"overlong form", "\xc0\xaf", true, "\\xC0\\xAF"},
        NameCase{"surrogate", "\xed\xa0\x80", true, "\\xED\\xA0\\x80"},
        NameCase{"above U+10FFFF", "\xf4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80"},
        NameCase{"cut short at the end", "ab\xe2\x80", true, "ab\\xE2\\x80"}),
    case_name);

}  // namespace
}  // namespace dirarad
