#include "dos/text_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(UpperText, AsciiAndTheCodePage437Letters) {
  struct Case {
    unsigned char from;
    unsigned char to;
  };
  const Case table[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F}, {0x87, 0x80},
      {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92},
      {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41},
      {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
  };
  int mapped = 0;
  for (int c = 0; c < 256; ++c) {
    unsigned char expected = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') expected = static_cast<unsigned char>(c - 32);
    for (const Case& entry : table) {
      if (entry.from == c) expected = entry.to;
    }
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
    EXPECT_EQ(converted.ok, c.ok) << '"' << c.word << '"';
    EXPECT_EQ(converted.value, c.value) << '"' << c.word << '"';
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

TEST(PascalText, CutsToItsField) {
  dos::PascalText<5> text;
  text.Assign("abcdefgh");
  EXPECT_EQ(text.View(), "abcde");
  const uint8_t field[] = {9, 'x', 'y', 'z', 'w', 'v', 'u'};
  text.FromField(field);
  EXPECT_EQ(text.View(), "xyzwv");
}

}  // namespace
