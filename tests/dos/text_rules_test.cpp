#include "dos/text_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace {

// The Latin letters of code page 437 as the code page defines them: a base
// letter and its mark (0x81 is u with diaeresis, 0xA6 the ordinal a). The
// upper case of a small letter is the capital with the same mark where the
// code page has one, and the bare capital where it has none.
struct Letter {
  unsigned char code;
  std::string_view base;
  std::string_view mark;
};
constexpr Letter kLatinLetters[] = {
    {0x80, "C", "cedilla"},    {0x81, "u", "diaeresis"},  {0x82, "e", "acute"},      {0x83, "a", "circumflex"},
    {0x84, "a", "diaeresis"},  {0x85, "a", "grave"},      {0x86, "a", "ring"},       {0x87, "c", "cedilla"},
    {0x88, "e", "circumflex"}, {0x89, "e", "diaeresis"},  {0x8A, "e", "grave"},      {0x8B, "i", "diaeresis"},
    {0x8C, "i", "circumflex"}, {0x8D, "i", "grave"},      {0x8E, "A", "diaeresis"},  {0x8F, "A", "ring"},
    {0x90, "E", "acute"},      {0x91, "ae", ""},          {0x92, "AE", ""},          {0x93, "o", "circumflex"},
    {0x94, "o", "diaeresis"},  {0x95, "o", "grave"},      {0x96, "u", "circumflex"}, {0x97, "u", "grave"},
    {0x98, "y", "diaeresis"},  {0x99, "O", "diaeresis"},  {0x9A, "U", "diaeresis"},  {0xA0, "a", "acute"},
    {0xA1, "i", "acute"},      {0xA2, "o", "acute"},      {0xA3, "u", "acute"},      {0xA4, "n", "tilde"},
    {0xA5, "N", "tilde"},      {0xA6, "a", "ordinal"},    {0xA7, "o", "ordinal"},
};

unsigned char ExpectedUpper(int code) {
  if (code >= 'a' && code <= 'z') return static_cast<unsigned char>(code - 'a' + 'A');
  for (const Letter& letter : kLatinLetters) {
    if (letter.code != code || !std::islower(static_cast<unsigned char>(letter.base[0]))) continue;
    std::string capital(letter.base);
    for (char& c : capital) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Letter& other : kLatinLetters)
      if (other.base == capital && other.mark == letter.mark) return other.code;
    EXPECT_EQ(capital.size(), 1u) << "no bare capital for " << code;
    return static_cast<unsigned char>(capital[0]);
  }
  return static_cast<unsigned char>(code);
}

TEST(UpperText, AsciiAndTheCodePage437Letters) {
  int mapped = 0;
  for (int c = 0; c < 256; ++c) {
    const unsigned char expected = ExpectedUpper(c);
    if (expected != c) ++mapped;
    EXPECT_EQ(static_cast<unsigned char>(dos::UpperChar(static_cast<char>(c))), expected) << c;
  }
  EXPECT_EQ(mapped, 26 + 27);
  EXPECT_EQ(dos::UpperText("Netmail 12 \x84x"), "NETMAIL 12 \x8EX");
}

TEST(Trim, CodesUpToBlankAtTheEnds) {
  struct Case {
    const char* text;
    const char* both;
    const char* front;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "a b  "},
      {"\t\x01x\r\n", "x", "x\r\n"},
      {"   ", "", ""},
      {"", "", ""},
      {"\xff" "a\xff", "\xff" "a\xff", "\xff" "a\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::Trim(c.text), c.both) << c.text;
    EXPECT_EQ(dos::TrimFront(c.text), c.front) << c.text;
  }
}

TEST(Word, NthRunOfNonDelimiters) {
  struct Case {
    const char* text;
    int n;
    const char* delimiters;
    const char* word;
  };
  const Case cases[] = {
      {"CONF 12 ABC", 2, " ", "12"},
      {"  CONF   12  ", 1, " ", "CONF"},
      {"  CONF   12  ", 2, " ", "12"},
      {"  CONF   12  ", 3, " ", ""},
      {"CONF=012;x", 2, " ,;=", "012"},
      {"a,,;b", 2, " ,;=", "b"},
      {"", 1, " ", ""},
      {"abc", 0, " ", ""},
      {"abc", 1, "", "abc"},
      // Characters 64 and 128 above a delimiter are none; delimiters from
      // 64 up count as the others do.
      {"`a\xa0" "b c", 1, " ", "`a\xa0" "b"},
      {"x\tyIz", 2, "\t", "yIz"},
      {"a|b\xb0" "c\xff" "d", 3, "|\xb0\xff", "c"},
      {"a|b\xb0" "c\xff" "d", 4, "|\xb0\xff", "d"},
      {"ABC@DEF", 2, "@", "DEF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::Word(c.text, c.n, c.delimiters), c.word) << c.text << " #" << c.n;
  }
}

TEST(ConvertToInt16, TurboPascalVal) {
  struct Case {
    const char* word;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"0", true, 0},        {"12", true, 12},      {"012", true, 12},      {"+7", true, 7},
      {"-42", true, -42},    {"32767", true, 32767}, {"-32768", true, -32768}, {"$1F", true, 31},
      {"$ffff", true, -1},   {"-$10", true, -16},   {" 5", true, 5},
      {"", false, 1},        {"-", false, 2},       {"12a", false, 3},      {"a12", false, 1},
      {"1 ", false, 2},      {"32768", false, 5},   {"-32769", false, 6},   {"99999", false, 5},
      {"$", false, 2},       {"$G", false, 2},      {"$10000", false, 6},   {"1.5", false, 2},
  };
  for (const Case& c : cases) {
    dos::Converted converted = dos::ConvertToInt16(c.word);
    EXPECT_EQ(converted.Ok, c.ok) << '"' << c.word << '"';
    EXPECT_EQ(converted.Value, c.value) << '"' << c.word << '"';
  }
}

TEST(IsConferenceNumberWord, OneToThreeDigits) {
  struct Case {
    const char* word;
    bool ok;
    uint16_t value;
  };
  const Case cases[] = {
      {"0", true, 0}, {"7", true, 7}, {"042", true, 42}, {"999", true, 999},
      {"", false, 0}, {"1000", false, 0}, {"-1", false, 0}, {"1a", false, 0}, {" 1", false, 0},
  };
  for (const Case& c : cases) {
    uint16_t value = 0;
    EXPECT_EQ(dos::IsConferenceNumberWord(c.word, value), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.word;
    }
  }
}

TEST(Decimal, AndPadLeft) {
  EXPECT_EQ(dos::Decimal(0), "0");
  EXPECT_EQ(dos::Decimal(65535), "65535");
  EXPECT_EQ(dos::PadLeft("5", 3, '0'), "005");
  EXPECT_EQ(dos::PadLeft("42", 3, ' '), " 42");
  EXPECT_EQ(dos::PadLeft("1234", 3, '0'), "1234");
  EXPECT_EQ(dos::PadLeft("", 2, '.'), "..");
}

TEST(AsciiFold, LettersOnlyEveryOtherByteAsItIs) {
  const std::string_view capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", smalls = "abcdefghijklmnopqrstuvwxyz";
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const std::size_t capital = capitals.find(c), small = smalls.find(c);
    EXPECT_EQ(dos::AsciiLower(c), capital != std::string_view::npos ? smalls[capital] : c) << code;
    EXPECT_EQ(dos::AsciiUpper(c), small != std::string_view::npos ? capitals[small] : c) << code;
  }
  // Code page 437 and UTF-8 bytes stay: 0x8E is A with diaeresis, C3 84 its UTF-8.
  EXPECT_EQ(dos::AsciiLowerText("MSG001.DAT \x8E\xC3\x84[@]"), "msg001.dat \x8E\xC3\x84[@]");
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"UTF-8", "utf-8", true}, {"utf8", "UTF8", true},  {"UTF-8", "UTF8", false}, {"", "", true},
      {"@", "`", false},        {"[", "{", false},        {"\x8E", "\x84", false},   {"Ab", "aB", true},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::SameAsciiText(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(HexDigit, DigitsAndBothCasesOfAToF) {
  const std::string_view digits = "0123456789abcdef", capitals = "0123456789ABCDEF";
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const std::size_t small = digits.find(c), capital = capitals.find(c);
    const int expected = small != std::string_view::npos     ? static_cast<int>(small)
                         : capital != std::string_view::npos ? static_cast<int>(capital)
                                                             : -1;
    EXPECT_EQ(dos::HexDigit(c), expected) << code;
  }
}

TEST(MonthDayYear, DashedPlainAndSlashedZeroFilled) {
  struct Case {
    dos::Date date;
    std::string dashes, slashes;
  };
  const Case cases[] = {
      {{2026, 3, 7}, "3-7-2026", "03/07/2026"},
      {{1999, 12, 31}, "12-31-1999", "12/31/1999"},
      {{2030, 10, 1}, "10-1-2030", "10/01/2030"},
      {{987, 1, 2}, "1-2-987", "01/02/0987"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::MonthDayYear(c.date), c.dashes);
    EXPECT_EQ(dos::MonthDayYear(c.date, dos::DateStyle::kSlashesZeroFilled), c.slashes);
  }
}

TEST(DirectoryPart, UpToTheLastSeparatorOfItsKind) {
  struct Case {
    std::string_view path, separators, part;
  };
  const Case cases[] = {
      {"C:\\WC\\MSGS\\MSG", dos::kDosSeparators, "C:\\WC\\MSGS\\"},
      {"C:MSG", dos::kDosSeparators, "C:"},
      {"USERS/ALLUSERS.DAT", dos::kDosSeparators, "USERS/"},
      {"WC\\", dos::kDosSeparators, "WC\\"},
      {"MSG", dos::kDosSeparators, ""},
      {"", dos::kDosSeparators, ""},
      {"/srv/bbs/x", dos::kHostSeparator, "/srv/bbs/"},
      {"/x", dos::kHostSeparator, "/"},
      {"c:\\x", dos::kHostSeparator, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::DirectoryPart(c.path, c.separators), c.part) << c.path;
}

TEST(PascalText, CutsToItsField) {
  dos::PascalText<5> text;
  text.Assign("abcdefgh");
  EXPECT_EQ(text.View(), "abcde");
  const uint8_t field[] = {9, 'x', 'y', 'z', 'w', 'v', 'u'};
  text.FromField(field);
  EXPECT_EQ(text.View(), "xyzwv");
}

}  // namespace
