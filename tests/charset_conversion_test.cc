// Text of the user's character set into code page 437.
#include "platform/charset/charset_conversion.h"
#include "platform/charset/cp437_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/utf8_sequence.h"
#include "platform/host/host_calls.h"

namespace dirarad {
namespace {

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Cp437ByteOf, GlyphsControlsAndTheControlPositionsPictures) {
  const struct {
    char32_t character;
    int byte;
  } cases[] = {
      {U'\0', 0},       {U'\x1f', 31},    {U'A', 65},       {U'~', 126},      {U'\x7f', 127},
      {U'\u00e9', 130}, {U'\u2591', 176}, {U'\u00df', 225}, {U'\u00a0', 255}, {U'\u00a7', 21},
      {U'\u00b6', 20},  {U'\u263a', -1},  {U'\u266a', -1},  {U'\u2192', -1},  {U'\u2302', -1},
      {U'\u20ac', -1},  {U'\u0080', -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_byte_of(c.character), c.byte) << static_cast<unsigned>(c.character);
  }
}

TEST(WellFormedUtf8, OverlongSurrogatesAndBeyondTheLastCharacterAreNot) {
  const struct {
    std::string text;
    bool cut_short_allowed;
    bool well_formed;
  } cases[] = {
      {"plain", false, true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false, true},
      {"\xc0\x80", true, false},
      {"\xe0\x80\x80", true, false},
      {"\xed\xa0\x80", true, false},
      {"\xf4\x90\x80\x80", true, false},
      {"\xf5\x80\x80\x80", true, false},
      {"\x80", true, false},
      {"ab\xe2\x82", true, true},
      {"ab\xe2\x82", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_well_formed_utf8(bytes(c.text), c.cut_short_allowed), c.well_formed) << c.text;
  }
}

struct ConversionCase {
  const char* set;
  std::string text;
  std::string cp437;
  bool question_mark;
};

TEST(Cp437Conversion, ConvertsSpellsAndMarksWhatItCannot) {
  const ConversionCase cases[] = {
      {"utf-8", "caf\xc3\xa9", "caf\x82", false},
      {"utf-8", "\xe2\x82\xac\xe2\x80\xa6", "EUR...", false},
      {"utf-8", "\xe5\xad\x97", "?", true},
      // Maximal ill-formed parts: a lead and its good continuation are one.
      {"utf-8", "\xe2\x82x", "?x", true},
      {"utf-8", "\xed\xa0\x80", "???", true},
      {"utf-8", "\xf0\x9f\x98", "?", true},
      // A combining mark alone has no spelling but nothing.
      {"utf-8", "e\xcc\x81", "e", false},
      {"latin1", "\xe9\xfc", "\x82\x81", false},
      {"cp1252", "\x80\x81", "EUR?", true},
      {"CP1252", "\x93q\x94", "\"q\"", false},
  };
  for (const ConversionCase& c : cases) {
    std::string why;
    auto conversion = Cp437Conversion::open(c.set, why);
    ASSERT_NE(conversion, nullptr) << c.set << why;
    std::string out;
    bool question_mark = false;
    EXPECT_EQ(conversion->convert(bytes(c.text), true, out, question_mark), c.text.size());
    EXPECT_EQ(out, c.cp437) << c.set << " " << c.text;
    EXPECT_EQ(question_mark, c.question_mark) << c.set << " " << c.text;
  }
}

TEST(Cp437Conversion, ASequenceCutShortWaitsForTheRestUnlessFinal) {
  std::string why;
  auto conversion = Cp437Conversion::open("utf-8", why);
  std::string out;
  bool question_mark = false;
  EXPECT_EQ(conversion->convert(bytes("a\xe2\x82"), false, out, question_mark), 1u);
  EXPECT_EQ(conversion->convert(bytes("\xe2\x82\xac"), false, out, question_mark), 3u);
  EXPECT_EQ(out, "aEUR");
  EXPECT_FALSE(question_mark);
  EXPECT_EQ(conversion->convert(bytes("\xe2\x82"), true, out, question_mark), 2u);
  EXPECT_EQ(out, "aEUR?");
  EXPECT_TRUE(question_mark);
}

// Pieces of text that take every way through the conversion: ASCII and
// controls, characters code page 437 has (of two bytes and of three),
// characters it spells in a few bytes or in more than five (" 1/10 "), or
// not at all, and ill-formed parts.
const char* const kPieces[] = {
    "a",
    "Z",
    " ",
    "\t",
    "\x01",
    "\x7f",
    "\xc3\xa9",
    "\xc2\xa7",
    "\xc2\xb6",
    "\xc5\x93",
    "\xcc\x81",
    "\xe2\x80\x94",
    "\xe2\x80\xa6",
    "\xe2\x80\x98",
    "\xe2\x94\x80",
    "\xe2\x82\xac",
    "\xe2\x85\x92",
    "\xe2\x98\xba",
    "\xe5\xad\x97",
    "\xf0\x9f\x98\x80",
    "\x80",
    "\xbf",
    "\xc3",
    "\xe2",
    "\xe2\x80",
    "\xc0\xaf",
    "\xed\xa0\x80",
    "\xf4\x90\x80\x80",
    "\xff",
};

std::string random_text(std::mt19937& random, std::size_t pieces) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
  return text;
}

struct Converted {
  std::string out;
  bool question_mark = false;
  std::int64_t length_change = 0;
};

// The text a sequence at a time, each converted on its own: too short for
// the conversion's steps over many bytes at once.
Converted one_by_one(Cp437Conversion& conversion, const std::string& text) {
  Converted c;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = next_utf8_sequence(bytes(text).subspan(i)).length;
    if (length == 0) length = text.size() - i;
    conversion.convert(bytes(text.substr(i, length)), true, c.out, c.question_mark);
    i += length;
  }
  c.length_change = conversion.take_length_change();
  return c;
}

TEST(Cp437Conversion, LongTextConvertsAsItsSequencesOneByOne) {
  std::string why;
  auto conversion = Cp437Conversion::open("utf-8", why);
  std::mt19937 random(437);
  for (std::size_t round = 0; round < 3000; ++round) {
    const std::string text = random_text(random, 1 + round % 150);
    const Converted expected = one_by_one(*conversion, text);
    Converted whole;
    EXPECT_EQ(conversion->convert(bytes(text), true, whole.out, whole.question_mark), text.size());
    EXPECT_EQ(whole.out, expected.out) << testing::PrintToString(text);
    EXPECT_EQ(whole.question_mark, expected.question_mark);
    EXPECT_EQ(conversion->take_length_change(), expected.length_change);
  }
}

TEST(Cp437Conversion, ALineStopsAtItsEndOrWhereTheRoomEnds) {
  std::string why;
  auto conversion = Cp437Conversion::open("utf-8", why);
  std::mt19937 random(20);
  const char* const ends[] = {"\r", "\n", "\x1a", std::string_view("\0", 1).data()};
  for (std::size_t round = 0; round < 3000; ++round) {
    const std::string text = random_text(random, 1 + round % 150);
    // The bytes after the end, which the line never takes.
    std::string raw = text;
    raw.append(ends[round % 4], 1);
    raw += random_text(random, 40);
    std::vector<unsigned char> room(round % 3 == 0 ? 1 + round % 300 : 40000);
    bool question_mark = false;
    const Cp437Conversion::Converted line =
        conversion->convert_line(bytes(raw), room, question_mark);
    const std::int64_t length_change = conversion->take_length_change();
    ASSERT_LE(line.written, room.size());
    if (room.size() == 40000) {
      EXPECT_EQ(line.used, text.size()) << testing::PrintToString(text);
    }
    ASSERT_LE(line.used, text.size());
    // What it took, converted as it is.
    const Converted expected = one_by_one(*conversion, text.substr(0, line.used));
    EXPECT_EQ(std::string(room.begin(), room.begin() + static_cast<long>(line.written)),
              expected.out)
        << testing::PrintToString(text);
    EXPECT_EQ(question_mark, expected.question_mark);
    EXPECT_EQ(length_change, expected.length_change);
  }
}

TEST(Cp437Conversion, LinesGoOnThroughTheirEndsToACtrlZOrAByte0) {
  std::string why;
  auto conversion = Cp437Conversion::open("utf-8", why);
  std::mt19937 random(21);
  const char* const line_ends[] = {"\r\n", "\n", "\r"};
  const std::string stops[] = {"\x1a", std::string(1, '\0'), ""};
  for (std::size_t round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t line = 0; line < 1 + round % 7; ++line) {
      text += random_text(random, round % 60) + line_ends[(round + line) % 3];
    }
    // What follows the stop is never taken.
    const std::string raw = text + stops[round % 3] + random_text(random, 40);
    const std::string& taken = round % 3 == 2 ? raw : text;
    // Appended to what the text held, which grows as it must.
    std::string out = "before";
    bool question_mark = false;
    const Cp437Conversion::Converted lines =
        conversion->convert_lines(bytes(raw), out, question_mark);
    const std::int64_t length_change = conversion->take_length_change();
    const Converted expected = one_by_one(*conversion, taken.substr(0, lines.used));
    if (round % 3 != 2) {
      EXPECT_EQ(lines.used, text.size()) << testing::PrintToString(text);
    }
    EXPECT_EQ(lines.written, expected.out.size());
    EXPECT_EQ(out, "before" + expected.out) << testing::PrintToString(raw);
    EXPECT_EQ(question_mark, expected.question_mark);
    EXPECT_EQ(length_change, expected.length_change);
  }
}

TEST(Cp437Conversion, RefusesSetsWhereAsciiDoesNotStandAlone) {
  for (const char* set : {"UTF-16", "UTF-16LE", "UTF-32", "UCS-2", "GBK", "no-such-set"}) {
    std::string why;
    EXPECT_EQ(Cp437Conversion::open(set, why), nullptr) << set;
    EXPECT_FALSE(why.empty());
  }
}

// A host whose conversion calls fail as a test says: the open of the
// conversion whose "to" or "from" names this set, the locale's open, or a
// conversion made, each with its errno.
struct FailingConversions {
  std::string_view set;
  int open_error = 0;
  int locale_error = 0;
  int convert_error = 0;
};
FailingConversions failing;

iconv_t failing_iconv_open(const char* to, const char* from) {
  if (failing.open_error != 0 && (failing.set == to || failing.set == from)) {
    errno = failing.open_error;
    return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  }
  return library_calls().iconv_open(to, from);
}

locale_t failing_newlocale(int categories, const char* name, locale_t base) {
  if (failing.locale_error != 0) {
    errno = failing.locale_error;
    return static_cast<locale_t>(nullptr);
  }
  return library_calls().newlocale(categories, name, base);
}

size_t failing_iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* room) {
  if (failing.convert_error != 0 && in != nullptr) {
    errno = failing.convert_error;
    return static_cast<size_t>(-1);
  }
  return library_calls().iconv(cd, in, in_left, out, room);
}

// What a conversion came to: refused for the user's set, or a failure of
// the host's with its errno (ENOMEM: std::bad_alloc).
struct HostFailureCase {
  const char* title;
  const char* set;
  FailingConversions failing;
  std::string refused;
  int error;
};

// The host is to blame, not the user's set: the transliteration that
// cannot be opened, or a conversion that fails, is an error of its own,
// never a '?' for each character that code page 437 lacks.
TEST(Cp437Conversion, AHostThatCannotConvertIsAFailureOfItsOwn) {
  const HostFailureCase cases[] = {
      {"no descriptor for the transliteration", "utf-8", {"IBM437//TRANSLIT", EMFILE}, "", EMFILE},
      {"no conversion modules", "utf-8", {"IBM437//TRANSLIT", EINVAL}, "", EINVAL},
      {"no memory for the transliteration", "utf-8", {"IBM437//TRANSLIT", ENOMEM}, "", ENOMEM},
      {"no C.UTF-8 locale", "utf-8", {"", 0, ENOENT}, "", ENOENT},
      {"a failing conversion", "utf-8", {"", 0, 0, EIO}, "", EIO},
      {"a failing conversion of another set", "latin1", {"", 0, 0, EIO}, "", EIO},
      {"a set the host does not know", "latin1", {"latin1", EINVAL}, "unknown character set", 0},
      {"no descriptor for the set", "latin1", {"latin1", EMFILE}, "", EMFILE},
  };
  HostCalls calls = library_calls();
  calls.iconv_open = failing_iconv_open;
  calls.newlocale = failing_newlocale;
  calls.iconv = failing_iconv;
  const HostCallsInPlace in_place(calls);
  for (const HostFailureCase& c : cases) {
    SCOPED_TRACE(c.title);
    failing = c.failing;
    std::string why;
    int error = 0;
    try {
      const auto conversion = Cp437Conversion::open(c.set, why);
      if (conversion) {
        std::string out;
        bool question_mark = false;
        conversion->convert(bytes("\xe2\x80\xa6"), true, out, question_mark);
      }
    } catch (const ConversionFailure& failure) {
      error = failure.error;
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    failing = {};
    EXPECT_EQ(why, c.refused);
    EXPECT_EQ(error, c.error) << std::strerror(error);
  }
}

}  // namespace
}  // namespace dirarad
