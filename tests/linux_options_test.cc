// The Linux mode's command line.
#include "linux_mode/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dirarad {
namespace {

// Any of the mode's long options selects it, wherever it stands, once the
// arguments are scanned as the mode parses them.
TEST(SelectsLinuxMode, ALongOptionOfTheModeAnywhere) {
  // The o of a bundle takes the rest of its argument as its value, or the next argument if nothing
  // is left: "-vo" swallows "--linux", while "-ov" already has the value "v" and leaves "--linux"
  // an option. A lone "-" is an ordinary argument and does not end the options.
  const struct {
    std::vector<std::string_view> arguments;
    bool selects;
  } cases[] = {
      {{"--linux"}, true},
      {{"taglines.txt", "--linux"}, true},
      {{"-v", "t.txt", "--quiet"}, true},
      {{"t.txt", "--list"}, true},
      {{"--rumours", "r.bbs"}, true},
      {{"t.txt", "--verbose"}, true},
      {{"t.txt", "--output=x"}, true},
      {{"t.txt", "--output", "x"}, true},
      {{"t.txt", "--encoding=utf-8"}, true},
      // Spelled otherwise, or not the mode's own: a DOS command text.
      {{"--help"}, false},
      {{"--version"}, false},
      {{"t.txt", "--help"}, false},
      {{"-v", "t.txt"}, false},
      {{"-e", "r.bbs"}, false},
      {{"t.txt", "--out"}, false},
      {{"t.txt", "--linuxx"}, false},
      {{"t.txt", "--Linux"}, false},
      {{"t.txt", "/linux"}, false},
      {{}, false},
      // A value, or what follows the end of the options, is no option.
      {{"-o", "--linux"}, false},
      {{"-vo", "--linux"}, false},
      {{"-vo--linux"}, false},
      {{"-ov", "--linux"}, true},
      {{"--", "--linux"}, false},
      {{"t.txt", "--", "--quiet"}, false},
      {{"-", "--linux"}, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The joined arguments tell which case failed, as the cases have no titles.
    for (const std::string_view a : c.arguments) shown += std::string(a) + " ";
    EXPECT_EQ(selects_linux_mode(c.arguments), c.selects) << shown;
  }
}

// In "-veoout.tag", v and e set their flags and o takes the remaining "out.tag". After "--", even
// "-o" and "--linux" are files, kept in order behind "a.txt".
TEST(ParseLinuxOptions, BundlesValuesAndTheEndOfTheOptions) {
  const std::vector<std::string_view> arguments{"a.txt", "-veoout.tag", "--", "-o", "-", "--linux"};
  const ParsedOptions parsed = parse_linux_options(arguments);
  // wrong is empty when the parse succeeds; the options are looked at only then.
  ASSERT_EQ(parsed.wrong, "");
  EXPECT_TRUE(parsed.options.verbose);
  EXPECT_TRUE(parsed.options.rumours);
  EXPECT_EQ(parsed.options.output, "out.tag");
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"a.txt", "-o", "-", "--linux"}));
}

TEST(ParseLinuxOptions, QuietAloneOrInABundle) {
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--quiet"}, {"-q"}, {"-vqe"}}) {
    const ParsedOptions parsed = parse_linux_options(arguments);
    ASSERT_EQ(parsed.wrong, "");
    EXPECT_TRUE(parsed.options.quiet) << arguments[0];
  }
  // A flag given a value is refused, and the wording of the message is fixed here.
  EXPECT_EQ(parse_linux_options(std::vector<std::string_view>{"--quiet=yes"}).wrong,
            "option '--quiet' takes no value");
}

// An option that needs a value takes the next argument even if it starts with a dash, so "-v" is
// used up as the output's name and verbose stays off.
TEST(ParseLinuxOptions, AValueMayLookLikeAnOption) {
  const std::vector<std::string_view> arguments{"-o", "-v", "--encoding", "--x"};
  const ParsedOptions parsed = parse_linux_options(arguments);
  ASSERT_EQ(parsed.wrong, "");
  EXPECT_EQ(parsed.options.output, "-v");
  EXPECT_EQ(parsed.options.encoding, "--x");
  EXPECT_FALSE(parsed.options.verbose);
}

}  // namespace
}  // namespace dirarad
