#include "screen/charset.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <langinfo.h>

#include "dos/text_rules.h"

namespace screen {

namespace {

// Code page 437 as Unicode; the codes below 0x20 and 0x7F are shown as the
// glyphs the PC's character generator draws for them.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

struct Utf8Table {
  std::string Text[256];
};

const Utf8Table& Utf8OfCp437() {
  static const Utf8Table kTable = [] {
    Utf8Table built;
    for (int i = 0; i < 256; ++i) built.Text[i] = EncodeUtf8(kCp437[i]);
    return built;
  }();
  return kTable;
}

// The frame, shade and arrow characters of code page 437 with the VT100
// line-drawing character that stands for each (as terminfo's acsc names
// them) and the ASCII character used where there is none.
struct DrawingCharacter {
  uint8_t Ch;
  char Vt100;
  char Ascii;
};
constexpr DrawingCharacter kDrawing[] = {
    {0xB3, 'x', '|'}, {0xBA, 'x', '|'}, {0xC4, 'q', '-'}, {0xCD, 'q', '='}, {0xDA, 'l', '+'}, {0xC9, 'l', '+'},
    {0xD5, 'l', '+'}, {0xD6, 'l', '+'}, {0xBF, 'k', '+'}, {0xBB, 'k', '+'}, {0xB8, 'k', '+'}, {0xB7, 'k', '+'},
    {0xC0, 'm', '+'}, {0xC8, 'm', '+'}, {0xD4, 'm', '+'}, {0xD3, 'm', '+'}, {0xD9, 'j', '+'}, {0xBC, 'j', '+'},
    {0xBE, 'j', '+'}, {0xBD, 'j', '+'}, {0xC3, 't', '+'}, {0xCC, 't', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'},
    {0xB4, 'u', '+'}, {0xB9, 'u', '+'}, {0xB5, 'u', '+'}, {0xB6, 'u', '+'}, {0xC1, 'v', '+'}, {0xCA, 'v', '+'},
    {0xCF, 'v', '+'}, {0xD0, 'v', '+'}, {0xC2, 'w', '+'}, {0xCB, 'w', '+'}, {0xD1, 'w', '+'}, {0xD2, 'w', '+'},
    {0xC5, 'n', '+'}, {0xCE, 'n', '+'}, {0xD7, 'n', '+'}, {0xD8, 'n', '+'}, {0xB0, 'a', ':'}, {0xB1, 'a', ':'},
    {0xB2, 'a', '#'}, {0xDB, '0', '#'}, {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x1A, '+', '>'}, {0x1B, ',', '<'},
    {0x1E, '-', '^'}, {0x1F, '.', 'v'}, {0x10, '+', '>'}, {0x11, ',', '<'}, {0x04, '`', '*'}, {0xF8, 'f', 'o'},
    {0xF1, 'g', '+'}, {0xF3, 'y', '<'}, {0xF2, 'z', '>'}, {0xE3, '{', '?'}, {0x9C, '}', '?'}, {0xFA, '~', '.'},
};

unsigned Short(std::string_view bytes, std::size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

// Indexes of the string capabilities in a compiled entry.
constexpr unsigned kSmacs = 25;
constexpr unsigned kRmacs = 38;
constexpr unsigned kAcsc = 146;
constexpr unsigned kEnacs = 155;

}  // namespace

std::string_view Cp437ToUtf8(uint8_t ch) { return Utf8OfCp437().Text[ch]; }

int UnicodeToCp437(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0x80; i < 256; ++i)
    if (kCp437[i] == codePoint) return i;
  return -1;
}

bool ParseTerminfo(std::string_view bytes, TerminfoEntry& entry) {
  entry = {};
  constexpr std::size_t kHeader = 12;
  if (bytes.size() < kHeader) return false;
  const unsigned magic = Short(bytes, 0);
  // 0432 octal: numbers of two bytes; 01036: the extended format of four.
  std::size_t numberSize = 0;
  if (magic == 0432)
    numberSize = 2;
  else if (magic == 01036)
    numberSize = 4;
  else
    return false;
  const std::size_t names = Short(bytes, 2), booleans = Short(bytes, 4), numbers = Short(bytes, 6),
                    strings = Short(bytes, 8), table = Short(bytes, 10);
  std::size_t at = kHeader + names + booleans;
  at += at % 2;  // the numbers start on an even byte
  at += numbers * numberSize;
  const std::size_t tableStart = at + strings * 2;
  if (tableStart + table > bytes.size()) return false;
  const auto capability = [&](unsigned index) -> std::string {
    if (index >= strings) return {};
    const unsigned offset = Short(bytes, at + index * 2);
    // 0xFFFF absent, 0xFFFE cancelled.
    if (offset >= 0xFFFE || offset >= table) return {};
    const std::string_view text = bytes.substr(tableStart + offset, table - offset);
    return std::string(text.substr(0, text.find('\0')));
  };
  entry.Acsc = capability(kAcsc);
  entry.Smacs = capability(kSmacs);
  entry.Rmacs = capability(kRmacs);
  entry.Enacs = capability(kEnacs);
  return true;
}

bool ReadTerminfo(std::string_view term, TerminfoEntry& entry) {
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") return false;
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != 0) directories.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0)
    directories.push_back(std::string(home) + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr && *list != 0) {
    std::string_view rest = list;
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      // An empty part stands for the system's own directories.
      if (part.empty())
        directories.insert(directories.end(), system.begin(), system.end());
      else
        directories.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    directories.insert(directories.end(), system.begin(), system.end());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string name(term);
  const std::string hex = {kHex[static_cast<uint8_t>(term[0]) >> 4], kHex[static_cast<uint8_t>(term[0]) & 15]};
  for (const std::string& directory : directories) {
    for (const std::string& folder : {std::string(1, term[0]), hex}) {
      std::ifstream file(directory + "/" + folder + "/" + name, std::ios::binary);
      if (!file) continue;
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (ParseTerminfo(bytes, entry)) return true;
    }
  }
  entry = {};
  return false;
}

Charset ChooseCharset(std::string_view codeset, const TerminfoEntry& entry) {
  Charset charset;
  charset.Utf8 = dos::SameAsciiText(codeset, "UTF-8") || dos::SameAsciiText(codeset, "utf8");
  if (charset.Utf8) {
    for (int ch = 0; ch < 256; ++ch) charset.Text[ch] = std::string(Cp437ToUtf8(static_cast<uint8_t>(ch)));
    return charset;
  }
  const bool latin1 = dos::SameAsciiText(codeset, "ISO-8859-1") || dos::SameAsciiText(codeset, "ISO8859-1");
  for (int ch = 0; ch < 256; ++ch) {
    const char16_t codePoint = kCp437[ch];
    if (codePoint >= 0x20 && codePoint < 0x7F)
      charset.Text[ch] = std::string(1, static_cast<char>(codePoint));
    else if (codePoint == 0x20 || codePoint == 0xA0)
      charset.Text[ch] = " ";
    else if (latin1 && codePoint > 0xA0 && codePoint <= 0xFF)
      charset.Text[ch] = std::string(1, static_cast<char>(codePoint));
    else
      charset.Text[ch] = "?";
  }
  // The terminal's character for each VT100 line-drawing character.
  char offered[128] = {};
  if (!entry.Smacs.empty() && !entry.Rmacs.empty()) {
    for (std::size_t i = 0; i + 1 < entry.Acsc.size(); i += 2) {
      const auto vt100 = static_cast<uint8_t>(entry.Acsc[i]);
      if (vt100 < 128) offered[vt100] = entry.Acsc[i + 1];
    }
  }
  bool anyGraphics = false;
  for (const DrawingCharacter& drawing : kDrawing) {
    const char own = offered[static_cast<uint8_t>(drawing.Vt100)];
    charset.Graphics[drawing.Ch] = own != 0;
    charset.Text[drawing.Ch] = std::string(1, own != 0 ? own : drawing.Ascii);
    anyGraphics = anyGraphics || own != 0;
  }
  if (anyGraphics) {
    charset.EnterGraphics = entry.Smacs;
    charset.LeaveGraphics = entry.Rmacs;
    charset.EnableGraphics = entry.Enacs;
  }
  return charset;
}

std::string LocaleCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

}  // namespace screen
