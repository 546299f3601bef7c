/*
 * Turns the raw text typed after a program's name into a command text, an input file name and a
 * conversion mode, and checks all three against a table. One command_text result feeds both
 * input_file_name and conversion_mode, so a row describes a chain: a wrong text usually shows up
 * in the later checks too.
 */
#include "convert/command_line.h"

#include <gtest/gtest.h>

namespace dirarad {
namespace {

struct CommandLineCase {
  const char* title;
  // Given without its closing CR, which the test appends. A row may hold an earlier CR or a byte 0
  // of its own, and the text then ends there.
  std::string tail;
  std::string text;
  std::string name;
  ConversionMode mode;
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) { return out << c.title; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, DerivesTextNameAndMode) {
  const CommandLineCase& c = GetParam();
  const std::string text = command_text(c.tail + '\r');
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(input_file_name(text), c.name);
  EXPECT_EQ(conversion_mode(text), c.mode);
}

using enum ConversionMode;
// The name comes from the first word and the mode from the whole text. A tab does not part words,
// so "a.txt\t/e" is one long name and still selects kRumours. The byte 0 row passes the length 8,
// since a plain literal would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"plain", "tags.txt", "TAGS.TXT", "TAGS.TXT", kTaglineList},
        CommandLineCase{"leading spaces", "   tags.txt", "TAGS.TXT", "TAGS.TXT", kTaglineList},
        CommandLineCase{"lone tab", "\t", "\t", "\t", kTaglineList},
        CommandLineCase{"rumours switch", "rumours.bbs /e", "RUMOURS.BBS /E", "RUMOURS.BBS",
                        kRumours},
        CommandLineCase{"switch alone", "/E", "/E", "/E", kRumours},
        CommandLineCase{"switch inside the first word", "a/eb.txt", "A/EB.TXT", "A/EB.TXT",
                        kRumours},
        CommandLineCase{"switch glued on", "rumours.bbs/e", "RUMOURS.BBS/E", "RUMOURS.BBS/E",
                        kRumours},
        CommandLineCase{"second word ignored", "a.txt b.txt", "A.TXT B.TXT", "A.TXT", kTaglineList},
        CommandLineCase{"other switch", "a.txt /x", "A.TXT /X", "A.TXT", kTaglineList},
        CommandLineCase{"tab joins words", "a.txt\t/e", "A.TXT\t/E", "A.TXT\t/E", kRumours},
        CommandLineCase{"trailing blanks stay", "a.txt  \t", "A.TXT  \t", "A.TXT", kTaglineList},
        CommandLineCase{"high bytes unchanged", "\x81\xe4.txt", "\x81\xe4.TXT", "\x81\xe4.TXT",
                        kTaglineList},
        CommandLineCase{"a CR ends the tail", "a.txt\rb.txt", "A.TXT", "A.TXT", kTaglineList},
        CommandLineCase{"byte 0 ends the tail", std::string("a.txt\0/e", 8), "A.TXT", "A.TXT",
                        kTaglineList},
        CommandLineCase{"only spaces", "   ", "", "", kTaglineList}),
    [](const auto& test) {
      std::string name = test.param.title;
      // GoogleTest takes only letters, digits and underscores in a test name, so "lone tab"
      // becomes "lone_tab". Two titles must not become the same name.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace dirarad
