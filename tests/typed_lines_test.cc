// The line editor of keys typed at the screen, on a small grid: what each
// key stores and draws, and where it leaves the cursor.
#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/terminal/typed_lines.h"

namespace dirarad {
namespace {

// Feeds LineEditor one byte at a time and compares what it stored with what it drew on a screen
// made of strings. The editor calls back into GridScreen for the size, the start position, glyphs,
// scrolling and the bell, and returns an outcome for each key. Once Enter has ended a line,
// take_line gives its bytes with CR LF added. Table cases cover single editing situations on fresh
// objects; the separate tests after them cover the length limit, the end of input and a disabled
// key, where a table row would not do.
constexpr int kWidth = 10;
constexpr int kLastRow = 2;  // rows 0 to 2 scroll; row 3 is never written

// Stands in for the real screen and records the effects of the editor's calls. The range checks in
// glyph fail the test if the editor draws outside the rows it was told of.
class GridScreen final : public TypedLineScreen {
 public:
  explicit GridScreen(TypedCursor start) : start_(start) {}

  // The second value is the number of the last usable row, not a count of rows: 2 stands for the
  // three rows 0 to 2.
  Geometry typed_geometry() override { return {kWidth, kLastRow}; }
  TypedCursor typed_start() override { return start_; }
  // A cursor may rest at column 10 after a full row, but a glyph may not be drawn there; the
  // editor has to wrap first. A failed ASSERT returns from this method before the grid is indexed,
  // and the test goes on with the failure recorded.
  void glyph(int row, int column, unsigned char byte) override {
    ASSERT_GE(row, 0);
    ASSERT_LE(row, kLastRow);
    ASSERT_LT(column, kWidth);
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = static_cast<char>(byte);
  }
  // Only rows 0 to kLastRow move. Erasing row 0 shifts the others up, so the untouched row 3 is
  // briefly at index 2; inserting the blank row at index 2 pushes it back to 3. Appending the
  // blank row at the end instead would pull row 3 into the scrolled part.
  void scroll_typed_rows() override {
    rows.erase(rows.begin());
    rows.insert(rows.begin() + kLastRow, std::string(kWidth, ' '));
  }
  void ring() override { ++rings; }
  void typed_cursor(TypedCursor at) override {
    cursor = at;
    // The next line typed on this screen starts where the last one left the cursor, as when a
    // program reads several lines in turn.
    start_ = at;
  }

  // One row more than the editor may use. It starts blank and is compared with the rest, so a
  // stray write or a scroll that reaches too far shows up.
  std::vector<std::string> rows = std::vector<std::string>(kLastRow + 2, std::string(kWidth, ' '));
  TypedCursor cursor;
  int rings = 0;

 private:
  TypedCursor start_;
};

// In the order erase, kill line, end of file. The value 0x15 is also the code page 437 byte of the
// section sign, so the editor must tell a typed key from a decoded character.
constexpr EditingKeys kKeys{0x7f, 0x15, 0x04};  // DEL, Ctrl-U, Ctrl-D

struct EditCase {
  const char* title;
  TypedCursor start;
  // The key that ends the line must come last, or the test stops. A hex escape takes in every hex
  // digit after it, so a literal is split where a typed letter from a to f follows one: "\x7f"
  // "d", not "\x7fd".
  std::string keys;
  std::string line;  // handed over, without its CR LF; none when the keys end no line
  // All four rows of the grid, each exactly kWidth characters, since whole strings are compared.
  std::vector<std::string> rows;
  // Column kWidth means a full row whose wrap is still to come: ten digits from column 0 leave {0,
  // 10}, and only an eleventh character moves to the next row.
  TypedCursor cursor;
  int rings = 0;
  // False makes every byte a character of its own: of "a\xc3\xa9" erase then removes only \xc9's
  // place-holder byte \xa9 and leaves "a\xc3".
  bool utf8 = true;
};

// GoogleTest finds this by the argument's namespace and names a failing case by its title instead
// of dumping the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.title; }

class LineEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, StoresAndDraws) {
  const EditCase& c = GetParam();
  GridScreen screen(c.start);
  LineEditor editor(kKeys, c.utf8);
  std::string line;
  bool ended = false;
  for (const char key : c.keys) {
    ASSERT_FALSE(ended) << "keys after the line's end";
    // The cast keeps bytes above 127 from turning negative where char is signed.
    ended = editor.key(static_cast<unsigned char>(key), screen) == LineEditor::Outcome::kLine;
  }
  if (ended) line = editor.take_line();
  // An empty expected line stands for no line at all, so the CR LF is added only to the others.
  EXPECT_EQ(line, c.line.empty() ? "" : c.line + "\r\n");
  EXPECT_EQ(screen.rows, c.rows);
  EXPECT_EQ(screen.cursor, c.cursor);
  EXPECT_EQ(screen.rings, c.rings);
}

const std::string kBlank(kWidth, ' ');

// The scrolling cases trace as follows. From {2, 8}, "abc" puts a and b in columns 8 and 9; c
// wraps and scrolls, which moves a and b to row 1, so two erases end at {1, 9}. From {2, 0}, 35
// x's fill three rows and half a fourth and scroll three times, which puts the line's start above
// the grid; kill can clear only what is left, and y lands at {0, 0}. In the ill-formed case \xc3
// gives one question mark, \xe0, \x80 and \xff one each, and \xe2\x82, cut short by Enter, one.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorTest,
    ::testing::Values(EditCase{"enter_goes_to_the_next_row",
                               {0, 3},
                               "ab\n",
                               "ab",
                               {"   ab     ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"a_carriage_return_is_enter_too",
                               {0, 0},
                               "ab\r",
                               "ab",
                               {"ab        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"erase_takes_back_one_byte",
                               {0, 0},
                               "abc\x7f"
                               "d\n",
                               "abd",
                               {"abd       ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"erase_on_an_empty_line_does_nothing",
                               {0, 0},
                               "\x7f\x7f"
                               "a\n",
                               "a",
                               {"a         ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      // Typed UTF-8 is stored and drawn as code page 437, one byte a
                      // character, which erase takes back whole.
                      EditCase{"utf8_is_stored_as_code_page_437",
                               {0, 0},
                               "Caf\xc3\xa9 \xe2\x80\x94\n",
                               "Caf\x82 ?",
                               {"Caf\x82 ?    ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"erase_takes_back_a_utf8_characters_byte",
                               {0, 0},
                               "a\xc3\xa9\x7f"
                               "b\n",
                               "ab",
                               {"ab        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"section_and_pilcrow_are_text_not_editing_keys",
                               {0, 0},
                               "\xc2\xa7\xc2\xb6\n",
                               "\x15\x14",
                               {"\x15\x14        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"lacking_characters_get_no_spelling",
                               {0, 0},
                               "\xe2\x82\xac\xf0\x9f\x98\x80\n",
                               "??",
                               {"??        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"each_ill_formed_part_is_one_question_mark",
                               {0, 0},
                               "\xc3(\xe0\x80\xff\xe2\x82\n",
                               "?(????",
                               {"?(????    ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"a_character_cut_short_by_erase_is_taken_back",
                               {0, 0},
                               "ab\xc3\x7f\n",
                               "ab",
                               {"ab        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"erase_takes_one_byte_where_keys_are_no_utf8",
                               {0, 0},
                               "a\xc3\xa9\x7f\n",
                               "a\xc3",
                               {"a\xc3        ", kBlank, kBlank, kBlank},
                               {1, 0},
                               0,
                               false},
                      EditCase{"erase_takes_a_tab_whole",
                               {0, 0},
                               "a\tb\x7f\x7f"
                               "c\n",
                               "ac",
                               {"ac        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"a_tab_is_spaces_to_the_next_stop",
                               {0, 0},
                               "a\tb",
                               "",
                               {"a       b ", kBlank, kBlank, kBlank},
                               {0, 9}},
                      EditCase{"a_full_row_wraps_at_the_next_character",
                               {0, 0},
                               "0123456789",
                               "",
                               {"0123456789", kBlank, kBlank, kBlank},
                               {0, 10}},
                      EditCase{"erase_goes_back_across_rows",
                               {0, 5},
                               "abcdefg\x7f\x7f\x7f",
                               "",
                               {"     abcd ", kBlank, kBlank, kBlank},
                               {0, 9}},
                      EditCase{"erase_after_a_wrap_keeps_the_full_row",
                               {0, 0},
                               "0123456789A\x7f",
                               "",
                               {"0123456789", kBlank, kBlank, kBlank},
                               {0, 10}},
                      EditCase{"kill_takes_back_the_whole_line",
                               {1, 4},
                               "abcdefgh\x15x\n",
                               "x",
                               {kBlank, "    x     ", kBlank, kBlank},
                               {2, 0}},
                      EditCase{"the_end_of_file_key_inside_a_line_does_nothing",
                               {0, 0},
                               "a\x04"
                               "b\n",
                               "ab",
                               {"ab        ", kBlank, kBlank, kBlank},
                               {1, 0}},
                      EditCase{"enter_on_the_last_row_scrolls",
                               {2, 0},
                               "ab\n",
                               "ab",
                               {kBlank, "ab        ", kBlank, kBlank},
                               {2, 0}},
                      EditCase{"a_wrap_on_the_last_row_scrolls_and_erase_follows",
                               {2, 8},
                               "abc\x7f\x7f",
                               "",
                               {kBlank, "        a ", kBlank, kBlank},
                               {1, 9}},
                      EditCase{"kill_after_the_line_scrolled_off_the_top",
                               {2, 0},
                               std::string(35, 'x') + "\x15"
                                                      "y",
                               "",
                               {"y         ", kBlank, kBlank, kBlank},
                               {0, 1}},
                      EditCase{"other_controls_are_glyphs",
                               {0, 0},
                               "\x1b\x01\x08\n",
                               "\x1b\x01\x08",
                               {"\x1b\x01\x08       ", kBlank, kBlank, kBlank},
                               {1, 0}}),
    [](const auto& test) { return std::string(test.param.title); });

// Every byte beyond the longest line rings and is not stored; erase makes
// room again.
TEST(LineEditor, RingsBeyondTheLongestLine) {
  GridScreen screen({0, 0});
  LineEditor editor(kKeys, true);
  // Two a's too many ring. Erase then removes a stored a, not one of those refused, so b fits and
  // c rings again.
  const std::string keys = std::string(kLongestTypedLine + 2, 'a') +
                           "\x7f"
                           "bc\n";
  LineEditor::Outcome outcome = LineEditor::Outcome::kMore;
  for (const char key : keys) outcome = editor.key(static_cast<unsigned char>(key), screen);
  // Only the last key's outcome is kept, so this shows that Enter still ends a line that is full.
  ASSERT_EQ(outcome, LineEditor::Outcome::kLine);
  EXPECT_EQ(screen.rings, 3);  // two a's, then c
  // The limit counts the typed bytes alone; CR LF comes on top of it.
  EXPECT_EQ(editor.take_line(), std::string(kLongestTypedLine - 1, 'a') + "b\r\n");
}

// A character of several bytes past the longest line rings once.
TEST(LineEditor, RingsOnceForACharacterBeyondTheLongestLine) {
  GridScreen screen({0, 0});
  LineEditor editor(kKeys, true);
  // The two-byte and the three-byte character each ring when complete, not once a byte, which
  // would make five.
  for (const char key : std::string(kLongestTypedLine, 'a') + "\xc3\xa9\xe2\x80\x94\n") {
    editor.key(static_cast<unsigned char>(key), screen);
  }
  EXPECT_EQ(screen.rings, 2);
  EXPECT_EQ(editor.take_line(), std::string(kLongestTypedLine, 'a') + "\r\n");
}

// The end-of-file key at a line's start ends the input, also once the
// line's keys were all taken back; the next line begins anew.
TEST(LineEditor, EndOfFileAtALinesStartEndsTheInput) {
  GridScreen screen({0, 0});
  LineEditor editor(kKeys, true);
  // The same editor goes on after kEnd. The final "b\r\n" shows that neither the erased a nor the
  // end-of-file byte stays behind in the next line.
  EXPECT_EQ(editor.key(0x04, screen), LineEditor::Outcome::kEnd);
  EXPECT_EQ(editor.key('a', screen), LineEditor::Outcome::kMore);
  EXPECT_EQ(editor.key(0x7f, screen), LineEditor::Outcome::kMore);
  EXPECT_EQ(editor.key(0x04, screen), LineEditor::Outcome::kEnd);
  EXPECT_EQ(editor.key('b', screen), LineEditor::Outcome::kMore);
  EXPECT_EQ(editor.key('\n', screen), LineEditor::Outcome::kLine);
  EXPECT_EQ(editor.take_line(), "b\r\n");
}

// A disabled key is none: the byte is stored as any other.
TEST(LineEditor, ADisabledKeyIsAByteLikeAnyOther) {
  termios modes{};
  // On Linux _POSIX_VDISABLE is 0, so the byte 0 typed below equals the value in VERASE. An editor
  // that compared the two without regard to the disabled state would erase the a.
  modes.c_cc[VERASE] = _POSIX_VDISABLE;
  modes.c_cc[VKILL] = 0x15;
  modes.c_cc[VEOF] = 0x04;
  const EditingKeys keys = editing_keys_of(modes);
  GridScreen screen({0, 0});
  LineEditor editor(keys, true);
  // The explicit length keeps the zero byte and the Enter after it; built from the pointer alone,
  // the string would end after the a.
  for (const char key : std::string("a\x00\n", 3)) {
    editor.key(static_cast<unsigned char>(key), screen);
  }
  EXPECT_EQ(editor.take_line(), std::string("a\x00\r\n", 4));
}

}  // namespace
}  // namespace dirarad
