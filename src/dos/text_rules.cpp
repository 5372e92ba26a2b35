#include "dos/text_rules.h"

namespace dos {

namespace {

struct UpperMapping {
  unsigned char From;
  unsigned char To;
};

// The accented letters of code page 437 and their upper-case forms.
constexpr UpperMapping kUpperMappings[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F}, {0x87, 0x80},
    {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92},
    {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41},
    {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
};
static_assert(sizeof(kUpperMappings) / sizeof(kUpperMappings[0]) == 27);

constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  for (const UpperMapping& mapping : kUpperMappings) table[mapping.From] = mapping.To;
  return table;
}

constexpr std::array<unsigned char, 256> kUpperTable = MakeUpperTable();

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A set of delimiter characters, asked about each character of a line:
// those below 64 (blanks, punctuation, digits) are bits of one word.
class DelimiterSet {
 public:
  explicit DelimiterSet(std::string_view delimiters) : delimiters_(delimiters) {
    for (const char c : delimiters) {
      const auto code = static_cast<unsigned char>(c);
      if (code < 64)
        low_ |= uint64_t{1} << code;
      else
        high_ = true;
    }
  }
  bool Has(char c) const {
    const auto code = static_cast<unsigned char>(c);
    if (code < 64) return ((low_ >> code) & 1u) != 0;
    return high_ && delimiters_.find(c) != std::string_view::npos;
  }

 private:
  std::string_view delimiters_;
  uint64_t low_ = 0;
  bool high_ = false;
};

Converted Failure(std::size_t position) {
  return Converted{false, static_cast<int16_t>(position > 32767 ? 32767 : position)};
}

}  // namespace

char UpperChar(char c) { return static_cast<char>(kUpperTable[static_cast<unsigned char>(c)]); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string AsciiLowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string MonthDayYear(const Date& date, DateStyle style) {
  if (style == DateStyle::kDashes)
    return Decimal(static_cast<uint64_t>(date.Month)) + "-" + Decimal(static_cast<uint64_t>(date.Day)) + "-" +
           Decimal(static_cast<uint64_t>(date.Year));
  const auto field = [](int value, std::size_t width) {
    return PadLeft(Decimal(static_cast<uint64_t>(value)), width, '0');
  };
  return field(date.Month, 2) + "/" + field(date.Day, 2) + "/" + field(date.Year, 4);
}

std::string_view DirectoryPart(std::string_view path, std::string_view separators) {
  const std::size_t end = path.find_last_of(separators);
  return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

std::string_view Trim(std::string_view text) {
  text = TrimFront(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimFront(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Word(std::string_view text, int n, std::string_view delimiters) {
  const DelimiterSet delimiter(delimiters);
  std::size_t i = 0;
  for (int word = 1; n >= 1; ++word) {
    while (i < text.size() && delimiter.Has(text[i])) ++i;
    if (i == text.size()) return {};
    std::size_t start = i;
    while (i < text.size() && !delimiter.Has(text[i])) ++i;
    if (word == n) return text.substr(start, i - start);
  }
  return {};
}

// Leading blanks are skipped, then an optional sign, then decimal digits or
// "$" and hexadecimal digits. Decimal must stay within -32768..32767; hex
// takes up to 16 bits ($FFFF is -1). A word without digits fails at the
// position just past its end, so an empty word fails at position 1.
Converted ConvertToInt16(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && word[i] == ' ') ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  if (i < word.size() && word[i] == '$') {
    ++i;
    if (i == word.size()) return Failure(i + 1);
    uint32_t value = 0;
    for (; i < word.size(); ++i) {
      int digit = HexDigit(word[i]);
      if (digit < 0) return Failure(i + 1);
      value = value * 16 + static_cast<uint32_t>(digit);
      if (value > 0xFFFF) return Failure(i + 1);
    }
    uint16_t bits = static_cast<uint16_t>(negative ? 0x10000 - value : value);
    return Converted{true, static_cast<int16_t>(bits)};
  }
  if (i == word.size()) return Failure(i + 1);
  const int32_t limit = negative ? 32768 : 32767;
  int32_t value = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    if (c < '0' || c > '9') return Failure(i + 1);
    value = value * 10 + (c - '0');
    if (value > limit) return Failure(i + 1);
  }
  return Converted{true, static_cast<int16_t>(negative ? -value : value)};
}

bool IsConferenceNumberWord(std::string_view word, uint16_t& value) {
  if (word.empty() || word.size() > 3) return false;
  uint16_t number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    number = static_cast<uint16_t>(number * 10 + (c - '0'));
  }
  value = number;
  return true;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

std::string PadLeft(std::string_view text, std::size_t width, char fill) {
  std::string padded;
  if (text.size() < width) padded.assign(width - text.size(), fill);
  padded += text;
  return padded;
}

}  // namespace dos
