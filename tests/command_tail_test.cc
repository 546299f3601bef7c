/*
 * Joins an argument vector into a DOS command tail and checks the tail together with the
 * conversion mode it leads to. tail_of builds the vector, command_tail_of joins it, and the result
 * with a CR added goes through command_text and conversion_mode. A row therefore ties the
 * treatment of slashes to its effect on the mode. The exact match of a lone argument is tested
 * apart, through only_argument.
 */
#include "platform/linux_dos/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/command_line.h"

namespace dirarad {
namespace {

struct TailCase {
  const char* title;
  // The words after the program name, which tail_of puts in front.
  std::vector<std::string> arguments;
  std::string tail;
  ConversionMode mode;
};

std::ostream& operator<<(std::ostream& out, const TailCase& c) { return out << c.title; }

// The pointers in argv borrow the strings of the by-value parameter, which live until the call has
// returned. The count leaves out the closing null: {"tags.txt", "/e"} makes four pointers and a
// count of 3.
std::string tail_of(std::vector<std::string> arguments) {
  std::vector<const char*> argv{"dirarad"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return command_tail_of(static_cast<int>(argv.size() - 1), argv.data());
}

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

// The tail, and the mode that the command text built from it selects.
TEST_P(CommandTailTest, BuildsTheTail) {
  const TailCase& c = GetParam();
  const std::string tail = tail_of(c.arguments);
  EXPECT_EQ(tail, c.tail);
  // The tail comes without a CR, so it is added here as the end that command_text reads up to.
  EXPECT_EQ(conversion_mode(command_text(tail + '\r')), c.mode);
}

using enum ConversionMode;
// A slash becomes a backslash unless its argument, spaces around it aside, is one slash followed
// by letters or digits. So "/extra" stays and selects kRumours, while "/e.txt" becomes "\e.txt"
// and leaves kTaglineList, as no "/e" is left in the text. The cut at a CR comes before this
// choice: "/e\r/x" counts as "/e". The tail holds at most 126 bytes, so 200 are cut to 126.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTailTest,
    ::testing::Values(
        TailCase{"no arguments", {}, "", kTaglineList},
        TailCase{"joined by single spaces", {"a.txt", "b", "c"}, "a.txt b c", kTaglineList},
        TailCase{"no quoting added", {"my tags.txt"}, "my tags.txt", kTaglineList},
        TailCase{"absolute path", {"/etc/tags.txt"}, "\\etc\\tags.txt", kTaglineList},
        TailCase{"relative path", {"./extra/t.txt"}, ".\\extra\\t.txt", kTaglineList},
        TailCase{"slash e inside a name", {"a/eb.txt"}, "a\\eb.txt", kTaglineList},
        TailCase{"slash e glued on", {"rumours.bbs/e"}, "rumours.bbs\\e", kTaglineList},
        TailCase{"switch after the name", {"tags.txt", "/e"}, "tags.txt /e", kRumours},
        TailCase{"switch alone", {"/e"}, "/e", kRumours},
        TailCase{"switch with spaces around", {" /E  "}, " /E  ", kRumours},
        TailCase{
            "switch with spaces after a name", {"tags.txt", " /E "}, "tags.txt  /E ", kRumours},
        TailCase{"switch of letters and digits", {"/e2"}, "/e2", kRumours},
        TailCase{"a word that begins with slash e is a switch",
                 {"tags.txt", "/extra"},
                 "tags.txt /extra",
                 kRumours},
        TailCase{"other switch", {"a.txt", "/x"}, "a.txt /x", kTaglineList},
        TailCase{"slash e with an extension", {"/e.txt"}, "\\e.txt", kTaglineList},
        TailCase{"two slashes", {"/e/x"}, "\\e\\x", kTaglineList},
        TailCase{"slash alone", {"/"}, "\\", kTaglineList},
        TailCase{"high byte after the slash", {"/e\xe9"}, "\\e\xe9", kTaglineList},
        TailCase{"tab inside the argument", {"a.txt\t/e"}, "a.txt\t\\e", kTaglineList},
        TailCase{"a CR ends the tail", {"a.txt\rb", "c"}, "a.txt", kTaglineList},
        // What follows a CR never reaches the tail, nor decides the switch.
        TailCase{"a CR after a switch", {"tags.txt", "/e\r/x"}, "tags.txt /e", kRumours},
        TailCase{"a CR after a slash", {"tags.txt", "/\r/e"}, "tags.txt \\", kTaglineList},
        TailCase{"a CR after a path", {"a/b\r/e"}, "a\\b", kTaglineList},
        TailCase{"126 bytes kept", {std::string(200, 'a')}, std::string(126, 'a'), kTaglineList},
        TailCase{"help alone is the usage screen", {"--help"}, "", kTaglineList},
        TailCase{"help with a word is a command text", {"--help", "x"}, "--help x", kTaglineList},
        TailCase{"short help is a command text", {"-h"}, "-h", kTaglineList},
        TailCase{"version with a word is a command text",
                 {"--version", "x"},
                 "--version x",
                 kTaglineList}),
    [](const auto& test) {
      std::string name = test.param.title;
      // The titles hold spaces, which GoogleTest does not allow in a test name. The cast keeps a
      // negative char out of std::isalnum, where it would be undefined.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The count passed in includes the program name, so a lone argument means 2. The word must match
// exactly: " --version" with its leading space does not count, though spaces around a switch are
// allowed in the tail.
TEST(OnlyArgumentTest, CountsTheWordAloneOnly) {
  const char* alone[] = {"dirarad", "--version", nullptr};
  const char* with_more[] = {"dirarad", "--version", "x", nullptr};
  const char* spaced[] = {"dirarad", " --version", nullptr};
  EXPECT_TRUE(only_argument(2, alone, "--version"));
  EXPECT_FALSE(only_argument(3, with_more, "--version"));
  EXPECT_FALSE(only_argument(2, spaced, "--version"));
  EXPECT_FALSE(only_argument(2, alone, "--help"));
}

}  // namespace
}  // namespace dirarad
