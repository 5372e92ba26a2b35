// The characters of the screen as a terminal gets them: code page 437 to
// Unicode, and the choice between UTF-8 and the terminal's line-drawing set
// with ASCII, made from the locale and the terminal's terminfo entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

// The UTF-8 text of a code page 437 character as it is shown (the codes
// below 0x20 are glyphs: 0x18 is an up arrow, never a control byte).
std::string_view Cp437ToUtf8(uint8_t ch);
// The code page 437 character of a Unicode code point; -1 when it has none.
int UnicodeToCp437(char32_t codePoint);

// The capabilities of a compiled terminfo entry that the drawing uses.
struct TerminfoEntry {
  std::string Acsc;   // pairs: VT100 line-drawing character, the terminal's own
  std::string Smacs;  // enters the line-drawing set
  std::string Rmacs;  // leaves it
  std::string Enacs;  // makes it available, sent once
};
// Reads the capabilities out of a compiled entry (either number format);
// false when the bytes are no terminfo entry.
bool ParseTerminfo(std::string_view bytes, TerminfoEntry& entry);
// The entry of a terminal type from the directories the terminfo library
// searches ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo); false when none is found.
bool ReadTerminfo(std::string_view term, TerminfoEntry& entry);

// How each code page 437 character is sent: its bytes, and whether they
// are meant for the line-drawing set.
struct Charset {
  bool Utf8 = true;
  std::string EnterGraphics, LeaveGraphics, EnableGraphics;
  std::array<std::string, 256> Text;
  std::array<bool, 256> Graphics{};
};
// The charset for a locale's character set (nl_langinfo(CODESET)): UTF-8
// for a UTF-8 locale; otherwise frames, shades and arrows in the line-drawing
// set where the entry offers them, the rest in ASCII (Latin-1 letters in an
// ISO-8859-1 locale), '?' for what has no such form.
Charset ChooseCharset(std::string_view codeset, const TerminfoEntry& entry);
// The character set of the user's locale (LC_CTYPE from the environment),
// the program's own locale left as it was.
std::string LocaleCodeset();

}  // namespace screen
