// The text rules every subsystem shares: upper case in code page 437, ASCII
// case folding, trimming, words, number conversion as the board's tools do
// them, dates and the directory part of a path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// Letters a-z and 27 accented code page 437 letters to upper case.
char UpperChar(char c);
std::string UpperText(std::string_view text);

// A to Z and a to z only, every other byte as it is: host names are UTF-8,
// where a code page 437 folding of single bytes would join unrelated names.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiLowerText(std::string_view text);
// The same text without regard to ASCII case.
bool SameAsciiText(std::string_view a, std::string_view b);

// Removes characters with codes up to 32 at both ends / at the front.
std::string_view Trim(std::string_view text);
std::string_view TrimFront(std::string_view text);

// The n-th word (from 1) for a set of delimiter characters; empty when the
// text has fewer words.
std::string_view Word(std::string_view text, int n, std::string_view delimiters);

struct Converted {
  bool Ok;
  int16_t Value;  // on failure: 1-based position of the first bad character
};
// Turbo Pascal Val into a 16-bit integer.
Converted ConvertToInt16(std::string_view word);

// True when the word is one to three decimal digits (a conference number as
// the mail files write it); gives its value.
bool IsConferenceNumberWord(std::string_view word, uint16_t& value);

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other
// character.
int HexDigit(char c);

// Decimal text without leading blanks.
std::string Decimal(uint64_t value);
// Left-padded with fill to width (a longer text is not cut).
std::string PadLeft(std::string_view text, std::size_t width, char fill);

struct Date {
  int Year;
  int Month;
  int Day;
};
// Month, day and year: "3-7-2026" as the error file and the undo's texts
// write them, or "03/07/2026" as the action log does.
enum class DateStyle { kDashes, kSlashesZeroFilled };
std::string MonthDayYear(const Date& date, DateStyle style = DateStyle::kDashes);

// Where a path's directories are parted: DOS paths by either slash or the
// drive's colon, host paths by "/".
inline constexpr std::string_view kDosSeparators = "\\/:";
inline constexpr std::string_view kHostSeparator = "/";
// The directory part of a path, up to and with its last separator
// ("C:\WC\MSGS\MSG" gives "C:\WC\MSGS\", "/srv/bbs/x" gives "/srv/bbs/");
// empty when it has none.
std::string_view DirectoryPart(std::string_view path, std::string_view separators = kDosSeparators);

// The longest path DOS and the board's files hold: the directories a board
// file names (MsgPath, UserDir, NodeDir) and the paths DORVANE.CFG gives.
constexpr std::size_t kMaxPath = 67;

// A length-prefixed text of at most N characters, as the board files store
// names and paths. No heap: it lives inside the node that holds it.
template <std::size_t N>
struct PascalText {
  uint8_t Length = 0;
  std::array<char, N> Chars{};

  std::string_view View() const { return std::string_view(Chars.data(), Length); }
  std::string Str() const { return std::string(View()); }
  // Stores text, cut to N characters.
  void Assign(std::string_view text) {
    Length = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < Length; ++i) Chars[i] = text[i];
  }
  // From a stored field: a length byte above N is taken as N.
  void FromField(const uint8_t* field) {
    std::size_t n = field[0] > N ? N : field[0];
    Assign(std::string_view(reinterpret_cast<const char*>(field + 1), n));
  }
};

}  // namespace dos
