// The characters a terminal gets outside a UTF-8 locale, from the terminfo
// entry read to the bytes of a frame, and the frame of a terminal too small.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/terminal.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace screen;

namespace {

namespace fs = std::filesystem;

// A compiled terminfo entry with the given string capabilities (index,
// text; an empty text is stored as absent), numbers of numberSize bytes.
std::string CompiledEntry(const std::vector<std::pair<unsigned, std::string>>& strings, int numberSize = 2) {
  const std::string names = "test|a terminal for the test";
  const unsigned booleans = 3, numbers = 2;
  unsigned count = 0;
  for (const auto& [index, text] : strings) count = std::max(count, index + 1);
  std::string table;
  std::vector<unsigned> offsets(count, 0xFFFF);
  for (const auto& [index, text] : strings) {
    if (text.empty()) continue;
    offsets[index] = static_cast<unsigned>(table.size());
    table += text + '\0';
  }
  std::string bytes;
  auto put = [&bytes](unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  put(numberSize == 2 ? 0432 : 01036);
  put(static_cast<unsigned>(names.size() + 1));
  put(booleans);
  put(numbers);
  put(count);
  put(static_cast<unsigned>(table.size()));
  bytes += names + '\0';
  bytes.append(booleans, '\1');
  if (bytes.size() % 2 != 0) bytes.push_back('\0');
  bytes.append(numbers * static_cast<unsigned>(numberSize), '\x50');
  for (const unsigned offset : offsets) put(offset);
  return bytes + table;
}

constexpr unsigned kSmacs = 25, kRmacs = 38, kAcsc = 146, kEnacs = 155;
const std::string kVt100Acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

}  // namespace

TEST(Terminfo, ReadsTheLineDrawingCapabilitiesOfEitherFormat) {
  for (const int numberSize : {2, 4}) {
    SCOPED_TRACE(numberSize);
    TerminfoEntry entry;
    ASSERT_TRUE(ParseTerminfo(
        CompiledEntry({{kSmacs, "\x0e"}, {kRmacs, "\x0f"}, {kAcsc, kVt100Acsc}, {kEnacs, "\x1b)0"}, {3, "csr"}},
                      numberSize),
        entry));
    EXPECT_EQ(entry.Smacs, "\x0e");
    EXPECT_EQ(entry.Rmacs, "\x0f");
    EXPECT_EQ(entry.Acsc, kVt100Acsc);
    EXPECT_EQ(entry.Enacs, "\x1b)0");
  }
  // Absent capabilities, an entry with fewer strings, and no entry at all.
  TerminfoEntry entry;
  ASSERT_TRUE(ParseTerminfo(CompiledEntry({{kSmacs, ""}, {kRmacs, "\x0f"}}), entry));
  EXPECT_EQ(entry.Smacs, "");
  EXPECT_EQ(entry.Rmacs, "\x0f");
  EXPECT_EQ(entry.Acsc, "");
  EXPECT_FALSE(ParseTerminfo("not a terminfo entry", entry));
  const std::string whole = CompiledEntry({{kAcsc, kVt100Acsc}});
  EXPECT_FALSE(ParseTerminfo(whole.substr(0, whole.size() - 10), entry));
}

TEST(Terminfo, FindsTheEntryInTheDirectoryTERMINFONames) {
  const support::TempDir dir{"dorvane-terminfo"};
  fs::create_directories(fs::path(dir.path) / "d");
  fs::create_directories(fs::path(dir.path) / "65");
  support::WriteFile(fs::path(dir.path) / "d" / "dorvane-test", CompiledEntry({{kAcsc, "qq"}}));
  // The hexadecimal folder some systems use: 0x65 is 'e'.
  support::WriteFile(fs::path(dir.path) / "65" / "emulator", CompiledEntry({{kAcsc, "xx"}}));
  const char* saved = getenv("TERMINFO");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TERMINFO", dir.path.c_str(), 1);
  TerminfoEntry entry;
  EXPECT_TRUE(ReadTerminfo("dorvane-test", entry));
  EXPECT_EQ(entry.Acsc, "qq");
  EXPECT_TRUE(ReadTerminfo("emulator", entry));
  EXPECT_EQ(entry.Acsc, "xx");
  EXPECT_FALSE(ReadTerminfo("dorvane-no-such-terminal", entry));
  EXPECT_FALSE(ReadTerminfo("../d/dorvane-test", entry));
  if (saved != nullptr) setenv("TERMINFO", savedValue.c_str(), 1);
  else unsetenv("TERMINFO");
}

TEST(ChooseCharset, UsesUtf8TheLineDrawingSetOrAsciiAsLocaleAndTerminalAllow) {
  TerminfoEntry vt100{kVt100Acsc, "\x0e", "\x0f", "\x1b(B\x1b)0"};
  // A terminal whose line drawing lacks the shade, with its own mapping
  // for the corners.
  TerminfoEntry partial{"lLkKmMjJqQxX", "\x1b[11m", "\x1b[10m", ""};
  struct Case {
    const char* codeset;
    const TerminfoEntry& entry;
    uint8_t ch;
    std::string text;
    bool graphics;
  };
  const TerminfoEntry none{};
  const Case cases[] = {
      {"UTF-8", vt100, 0xD5, "\u2552", false},
      {"utf8", vt100, 0xB1, "\u2592", false},
      {"ANSI_X3.4-1968", vt100, 0xD5, "l", true},
      {"ANSI_X3.4-1968", vt100, 0xB8, "k", true},
      {"ANSI_X3.4-1968", vt100, 0xBE, "j", true},
      {"ANSI_X3.4-1968", vt100, 0xD4, "m", true},
      {"ANSI_X3.4-1968", vt100, 0xCD, "q", true},
      {"ANSI_X3.4-1968", vt100, 0xB3, "x", true},
      {"ANSI_X3.4-1968", vt100, 0xB1, "a", true},
      {"ANSI_X3.4-1968", vt100, 'A', "A", false},
      {"ANSI_X3.4-1968", vt100, 0x82, "?", false},
      // The arrows of the list: VT100 has none, so ASCII.
      {"ANSI_X3.4-1968", vt100, 0x18, "^", false},
      {"ANSI_X3.4-1968", vt100, 0x19, "v", false},
      {"ISO-8859-1", vt100, 0x82, "\xe9", false},
      {"ISO-8859-1", partial, 0xD5, "L", true},
      {"ISO-8859-1", partial, 0xB1, ":", false},
      {"ANSI_X3.4-1968", none, 0xD5, "+", false},
      {"ANSI_X3.4-1968", none, 0xCD, "=", false},
      {"ANSI_X3.4-1968", none, 0xB3, "|", false},
      {"ANSI_X3.4-1968", none, 0xB1, ":", false},
      {"ANSI_X3.4-1968", none, 0x00, " ", false},
      {"", none, 0xB2, "#", false},
  };
  for (const Case& c : cases) {
    const Charset charset = ChooseCharset(c.codeset, c.entry);
    EXPECT_EQ(charset.Text[c.ch], c.text) << c.codeset << " " << int(c.ch);
    EXPECT_EQ(charset.Graphics[c.ch], c.graphics) << c.codeset << " " << int(c.ch);
  }
  const Charset utf8 = ChooseCharset("UTF-8", vt100);
  EXPECT_TRUE(utf8.Utf8);
  EXPECT_EQ(utf8.EnterGraphics, "");
  const Charset graphics = ChooseCharset("ANSI_X3.4-1968", vt100);
  EXPECT_FALSE(graphics.Utf8);
  EXPECT_EQ(graphics.EnterGraphics, "\x0e");
  EXPECT_EQ(graphics.LeaveGraphics, "\x0f");
  EXPECT_EQ(graphics.EnableGraphics, "\x1b(B\x1b)0");
  // Without a way in and out of the set, no line drawing at all.
  const Charset noWayIn = ChooseCharset("ANSI_X3.4-1968", TerminfoEntry{kVt100Acsc, "", "\x0f", ""});
  EXPECT_EQ(noWayIn.Text[0xD5], "+");
  EXPECT_EQ(noWayIn.EnterGraphics, "");
  // Outside UTF-8 every character is one byte of ASCII (or the terminal's).
  for (int ch = 0; ch < 256; ++ch) {
    ASSERT_EQ(graphics.Text[ch].size(), 1u) << ch;
    const auto byte = static_cast<uint8_t>(graphics.Text[ch][0]);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << ch;
  }
}

TEST(EncodeFrame, SwitchesIntoTheLineDrawingSetOnlyForItsCharacters) {
  const Charset charset = ChooseCharset("ANSI_X3.4-1968", TerminfoEntry{kVt100Acsc, "\x0e", "\x0f", ""});
  CellBuffer cells{};
  for (auto& row : cells) row.fill(Cell{' ', 0x07});
  TerminalFrame shown;
  shown.Charset = &charset;
  const std::string first = EncodeFrame(shown, cells, false, 1, 1);
  EXPECT_EQ(first.find('\x0e'), std::string::npos);

  // ╒══╕ then a letter, then a shade on its own: each run of line-drawing
  // characters in SO ... SI; the frame ends in the normal set.
  cells[0][0] = Cell{0xD5, 0x1F};
  cells[0][1] = Cell{0xCD, 0x1F};
  cells[0][2] = Cell{0xB8, 0x1F};
  cells[0][3] = Cell{'A', 0x1F};
  cells[0][5] = Cell{0xB1, 0x1F};
  EXPECT_EQ(EncodeFrame(shown, cells, false, 1, 1),
            "\x1b[1;1H\x1b[0;97;44m\x0elqk\x0f" "A\x1b[1;6H\x0e" "a\x0f");
}

TEST(EncodeTooSmall, OneCentredLineOnACleanScreen) {
  struct Case {
    int columns, rows;
    std::string move, text;
  };
  const std::string request(kTooSmallText);
  const Case cases[] = {
      {60, 20, "\x1b[10;10H", request},
      {79, 25, "\x1b[13;20H", request},
      {41, 1, "\x1b[1;1H", request},
      {20, 5, "\x1b[3;1H", request.substr(0, 20)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeTooSmall(c.columns, c.rows), "\x1b[0m\x1b[2J\x1b[?25l" + c.move + c.text)
        << c.columns << " x " << c.rows;
  }
}
