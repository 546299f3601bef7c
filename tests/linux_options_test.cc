// The Linux mode's command line.
#include "linux_mode/options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace dirarad {
namespace {

TEST(SelectsLinuxMode, OnlyTheFirstArgumentSpelledInFull) {
  const struct {
    std::vector<std::string_view> arguments;
    bool selects;
  } cases[] = {
      {{"--linux"}, true},
      {{"--rumours", "r.bbs"}, true},
      {{"--verbose"}, true},
      {{"--output=x"}, true},
      {{"--output", "x"}, true},
      {{"--encoding=utf-8"}, true},
      {{"--help"}, false},
      {{"--version"}, false},
      {{"-v"}, false},
      {{"--out"}, false},
      {{"--linuxx"}, false},
      {{"t.txt", "--linux"}, false},
      {{}, false},
      {{"--Linux"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selects_linux_mode(c.arguments), c.selects)
        << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

TEST(ParseLinuxOptions, BundlesValuesAndTheEndOfTheOptions) {
  const std::vector<std::string_view> arguments{"a.txt", "-veoout.tag", "--", "-o", "-", "--linux"};
  const ParsedOptions parsed = parse_linux_options(arguments);
  ASSERT_EQ(parsed.wrong, "");
  EXPECT_TRUE(parsed.options.verbose);
  EXPECT_TRUE(parsed.options.rumours);
  EXPECT_EQ(parsed.options.output, "out.tag");
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"a.txt", "-o", "-", "--linux"}));
}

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
