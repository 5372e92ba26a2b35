#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "screen/terminal.h"

using namespace screen;

namespace {

// A byte script for the decoder; kByteTimeout in it is a pause long enough
// for the escape timeout (a wait without a limit does not see it).
KeyDecoder ScriptDecoder(std::deque<int>& script) {
  KeyDecoder decoder;
  decoder.Next = [&script](int timeoutMs) {
    while (!script.empty()) {
      const int byte = script.front();
      script.pop_front();
      if (byte != kByteTimeout || timeoutMs != kWaitForever) return byte;
    }
    return kByteEnd;
  };
  return decoder;
}

std::deque<int> Bytes(std::string_view text) {
  std::deque<int> bytes;
  for (const char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

std::vector<int> DecodeAll(std::deque<int> script) {
  KeyDecoder decoder = ScriptDecoder(script);
  std::vector<int> keys;
  for (;;) {
    const int key = DecodeKey(decoder);
    keys.push_back(key);
    if (key == kKeyHangup) return keys;
  }
}

std::deque<int> Concat(std::initializer_list<std::deque<int>> parts) {
  std::deque<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

TEST(KeyDecoder, DecodesTheCommonSequencesOfXtermAndTmux) {
  struct Case {
    std::string bytes;
    int key;
  };
  const Case cases[] = {
      {"\x1b[A", kKeyUp},     {"\x1b[B", kKeyDown},   {"\x1b[C", kKeyRight},  {"\x1b[D", kKeyLeft},
      {"\x1bOA", kKeyUp},     {"\x1bOD", kKeyLeft},   {"\x1bOM", kKeyEnter},   {"\x1b[1;5A", kKeyUp},  {"\x1b[H", kKeyHome},
      {"\x1b[F", kKeyEnd},    {"\x1b[1~", kKeyHome},  {"\x1b[4~", kKeyEnd},   {"\x1b[7~", kKeyHome},
      {"\x1b[8~", kKeyEnd},   {"\x1bOH", kKeyHome},   {"\x1bOF", kKeyEnd},    {"\x1b[5~", kKeyPgUp},
      {"\x1b[6~", kKeyPgDn},  {"\x1b[2~", kKeyInsert}, {"\x1b[3~", kKeyDelete}, {"\x1bOP", kKeyF1},
      {"\x1bOQ", kKeyF2},     {"\x1bOR", kKeyF3},     {"\x1bOS", kKeyF4},     {"\x1b[11~", kKeyF1},
      {"\x1b[12~", kKeyF2},   {"\x1b[13~", kKeyF3},   {"\x1b[14~", kKeyF4},   {"\x1b[15~", kKeyF5},
      {"\x1b[17~", kKeyF6},   {"\x1b[18~", kKeyF7},   {"\x1b[19~", kKeyF8},   {"\x1b[20~", kKeyF9},
      {"\x1b[21~", kKeyF10},  {"\x1b[[A", kKeyF1},    {"\x1b[[E", kKeyF5},    {"\x1bi", AltKey('I')},
      {"\x1bI", AltKey('I')}, {"\x1b" "d", AltKey('D')}, {"\x1b" "C", AltKey('C')}, {"\x1b" "f", AltKey('F')},
      {"\x03", CtrlKey('C')}, {"\x11", CtrlKey('Q')}, {"\x1a", CtrlKey('Z')}, {"\r", kKeyEnter},
      {"\x7f", kKeyBackspace}, {"\x08", kKeyBackspace}, {"\t", 9}, {" ", kKeySpace},
      {"y", 'y'},             {"\xc3\xa9", 0x82},     {"\xe2\x96\x92", 0xB1},
  };
  for (const Case& c : cases) {
    const std::vector<int> keys = DecodeAll(Bytes(c.bytes));
    EXPECT_EQ(keys, (std::vector<int>{c.key, kKeyHangup})) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, EscAloneIsToldApartByThePause) {
  struct Case {
    std::deque<int> script;
    std::vector<int> keys;
  };
  const Case cases[] = {
      // Esc, a pause, then keys that would otherwise have formed a sequence.
      {Concat({Bytes("\x1b"), {kByteTimeout}, Bytes("[A")}), {kKeyEsc, '[', 'A', kKeyHangup}},
      {Concat({Bytes("\x1b"), {kByteTimeout}, Bytes("i")}), {kKeyEsc, 'i', kKeyHangup}},
      // Esc as the last byte before input ends.
      {Bytes("\x1b"), {kKeyEsc, kKeyHangup}},
      // Esc Esc, and Esc before a key that no sequence starts with.
      {Bytes("\x1b\x1b[B"), {kKeyEsc, kKeyDown, kKeyHangup}},
      {Bytes("\x1b" "1"), {kKeyEsc, '1', kKeyHangup}},
      // ESC O and a pause: Alt-O.
      {Concat({Bytes("\x1bO"), {kByteTimeout}, Bytes("x")}), {AltKey('O'), 'x', kKeyHangup}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.script), c.keys);
}

TEST(KeyDecoder, UnknownAndBrokenSequencesAreSwallowed) {
  struct Case {
    std::deque<int> script;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {Bytes("\x1b[99~q"), {'q', kKeyHangup}},
      {Bytes("\x1b[Zq"), {'q', kKeyHangup}},
      {Bytes("\x1b[200~\x1b[A"), {kKeyUp, kKeyHangup}},
      {Bytes("\x1bOzq"), {'q', kKeyHangup}},
      {Bytes("\x1b[[zq"), {'q', kKeyHangup}},
      // A sequence cut by a pause is dropped; what follows is read anew.
      {Concat({Bytes("\x1b[1"), {kByteTimeout}, Bytes("x")}), {'x', kKeyHangup}},
      // A character without a code page 437 code, and a broken one.
      {Bytes("\xe2\x82\xac" "a"), {'a', kKeyHangup}},
      {Bytes("\xc3" "b"), {'b', kKeyHangup}},
      {Bytes("\xff" "c"), {'c', kKeyHangup}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.script), c.keys);
}

TEST(KeyDecoder, EndOfInputIsAHangUpEveryTime) {
  std::deque<int> script;
  KeyDecoder decoder = ScriptDecoder(script);
  EXPECT_EQ(DecodeKey(decoder), kKeyHangup);
  EXPECT_EQ(DecodeKey(decoder), kKeyHangup);
}

TEST(Cp437, MapsEveryCodeToAPrintableUnicodeGlyph) {
  struct Case {
    uint8_t ch;
    std::string utf8;
  };
  const Case cases[] = {
      {0x18, "\u2191"}, {0x19, "\u2193"}, {0xB1, "\u2592"}, {0xD5, "\u2552"}, {0xB8, "\u2555"},
      {0xBE, "\u255B"}, {0xD4, "\u2558"}, {0xCD, "\u2550"}, {0xB3, "\u2502"}, {0x01, "\u263A"},
      {0x1F, "\u25BC"}, {0x7F, "\u2302"}, {0x82, "\u00E9"}, {0xE1, "\u00DF"}, {0xFB, "\u221A"},
      {0x00, " "},      {'A', "A"},       {' ', " "},       {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
  for (int ch = 0; ch < 256; ++ch) {
    const std::string_view text = Cp437ToUtf8(static_cast<uint8_t>(ch));
    ASSERT_FALSE(text.empty());
    for (const char byte : text) EXPECT_GE(static_cast<uint8_t>(byte), 0x20) << ch;
    EXPECT_NE(static_cast<uint8_t>(text[0]), 0x7F);
  }
  for (int ch = 0x80; ch < 256; ++ch) {
    const std::string_view text = Cp437ToUtf8(static_cast<uint8_t>(ch));
    ASSERT_GE(text.size(), 2u);
    const char32_t codePoint = text.size() == 2 ? ((text[0] & 0x1F) << 6) | (text[1] & 0x3F)
                                                : ((text[0] & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
    EXPECT_EQ(UnicodeToCp437(codePoint), ch);
  }
}

TEST(AttributeSgr, MapsCgaColoursToAnsi) {
  struct Case {
    uint8_t attr;
    std::string sgr;
  };
  const Case cases[] = {
      {0x00, "\x1b[0m"},         // the terminal's own colours
      {0x07, "\x1b[0;37;40m"},   // light grey on black, as a shadow
      {0x1F, "\x1b[0;97;44m"},   // white on blue
      {0x30, "\x1b[0;30;46m"},   // black on cyan
      {0x34, "\x1b[0;31;46m"},   // red on cyan
      {0x4E, "\x1b[0;93;41m"},   // yellow on red
      {0x70, "\x1b[0;30;47m"},   // black on light grey
      {0x1C, "\x1b[0;91;44m"},   // light red on blue
      {0x2F, "\x1b[0;97;42m"},   // white on green
      {0x0E, "\x1b[0;93;40m"},   // yellow on black
      {0x16, "\x1b[0;33;44m"},   // brown on blue
      {0x65, "\x1b[0;35;43m"},   // magenta on brown
      {0x0B, "\x1b[0;96;40m"},   // light cyan
      {0x09, "\x1b[0;94;40m"},   // light blue
      {0x9F, "\x1b[0;97;44m"},   // the blink bit is not shown
      {0x0F, "\x1b[0;97;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr), c.sgr) << int(c.attr);
}

TEST(EncodeFrame, FirstFrameSendsEveryCellWithoutControlBytes) {
  CellBuffer cells{};
  for (auto& row : cells) row.fill(Cell{0x18, 0x1F});
  cells[24][79] = Cell{0x19, 0x1F};
  TerminalFrame shown;
  const std::string bytes = EncodeFrame(shown, cells, false, 1, 1);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
  std::size_t arrows = 0;
  for (std::size_t at = bytes.find("\u2191"); at != std::string::npos; at = bytes.find("\u2191", at + 1)) ++arrows;
  EXPECT_EQ(arrows, 80u * 25u - 1u);
  EXPECT_NE(bytes.find("\u2193"), std::string::npos);
  // The only byte below 0x20 is ESC, which starts each sequence.
  for (const char byte : bytes) {
    if (static_cast<uint8_t>(byte) < 0x20) {
      ASSERT_EQ(byte, '\x1b');
    }
  }
  // Nothing changed: nothing is sent.
  EXPECT_EQ(EncodeFrame(shown, cells, false, 1, 1), "");
}

TEST(EncodeFrame, SendsOnlyChangedCellsAndTheCursor) {
  CellBuffer cells{};
  for (auto& row : cells) row.fill(Cell{' ', 0x07});
  TerminalFrame shown;
  EncodeFrame(shown, cells, false, 1, 1);

  // The bottom-right cell: positioned and written, nothing else (autowrap
  // is off, so it does not scroll).
  cells[24][79] = Cell{0xB1, 0x1F};
  EXPECT_EQ(EncodeFrame(shown, cells, false, 1, 1), "\x1b[25;80H\x1b[0;97;44m\u2592");

  // A run of cells needs one move; a gap needs another; SGR only on change.
  cells[2][9] = Cell{'a', 0x30};
  cells[2][10] = Cell{'b', 0x30};
  cells[2][11] = Cell{'c', 0x34};
  cells[2][20] = Cell{'d', 0x34};
  EXPECT_EQ(EncodeFrame(shown, cells, false, 1, 1),
            "\x1b[3;10H\x1b[0;30;46mab\x1b[0;31;46mc\x1b[3;21Hd");

  // The cursor alone: moved and shown; then hidden.
  EXPECT_EQ(EncodeFrame(shown, cells, true, 5, 7), "\x1b[7;5H\x1b[?25h");
  EXPECT_EQ(EncodeFrame(shown, cells, true, 5, 7), "");
  EXPECT_EQ(EncodeFrame(shown, cells, false, 5, 7), "\x1b[?25l");

  // A redraw after a resize sends everything again.
  shown.Valid = false;
  EXPECT_GT(EncodeFrame(shown, cells, false, 5, 7).size(), 2000u);
}

namespace {

struct Pipes {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  Pipes() {
    EXPECT_EQ(pipe(input), 0);
    EXPECT_EQ(pipe(output), 0);
    fcntl(output[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipes() {
    for (int fd : {input[0], input[1], output[0], output[1]})
      if (fd >= 0) close(fd);
  }
  std::string Output() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
};

}  // namespace

TEST(TerminalBackend, ReadsKeysFromItsDescriptorAndHangsUpAtEndOfInput) {
  Pipes pipes;
  TerminalBackend backend;
  ConnectTerminal(backend, pipes.input[0], pipes.output[1]);
  ASSERT_EQ(write(pipes.input[1], "\x1b[1", 3), 3);
  ASSERT_EQ(write(pipes.input[1], "5~x", 3), 3);
  EXPECT_EQ(backend.ReadKey(), kKeyF5);
  EXPECT_EQ(backend.ReadKey(), 'x');
  close(pipes.input[1]);
  pipes.input[1] = -1;
  EXPECT_EQ(backend.ReadKey(), kKeyHangup);
  EXPECT_EQ(backend.ReadKey(), kKeyHangup);
}

TEST(TerminalBackend, ThrottlesUnforcedFramesAndSurvivesAVanishedTerminal) {
  Pipes pipes;
  TerminalBackend backend;
  ConnectTerminal(backend, pipes.input[0], pipes.output[1]);
  CellBuffer cells{};
  backend.Present(cells, false, 1, 1, false);  // the first frame always goes
  EXPECT_FALSE(pipes.Output().empty());

  cells[0][0] = Cell{'x', 0x1F};
  backend.LastSent = std::chrono::steady_clock::now() + std::chrono::hours(1);
  backend.Present(cells, false, 1, 1, false);
  EXPECT_EQ(pipes.Output(), "");
  backend.Present(cells, false, 1, 1, true);
  EXPECT_EQ(pipes.Output(), "\x1b[1;1H\x1b[0;97;44mx");
  cells[0][1] = Cell{'y', 0x1F};
  backend.LastSent = {};
  backend.Present(cells, false, 1, 1, false);
  EXPECT_EQ(pipes.Output(), "\x1b[1;2H\x1b[0;97;44my");

  // Nobody reads any more: the write fails and is given up, quietly.
  signal(SIGPIPE, SIG_IGN);
  close(pipes.output[0]);
  pipes.output[0] = -1;
  cells[5][5] = Cell{'z', 0x07};
  backend.Present(cells, false, 1, 1, true);
  EXPECT_TRUE(backend.OutputGone);
  backend.Present(cells, true, 2, 2, true);
}

// Shrunk below 80 x 25: the request for a larger terminal alone, frames
// held back and keys left unread; grown again: every cell sent anew, then
// the key that waited.
TEST(TerminalBackend, ShrunkTerminalShowsTheRequestAndKeysWaitUntilItGrows) {
  Pipes pipes;
  TerminalBackend backend;
  ConnectTerminal(backend, pipes.input[0], pipes.output[1]);
  std::atomic<int> columns{80}, rows{25};
  backend.QuerySize = [&](int& width, int& height) {
    width = columns;
    height = rows;
    return true;
  };
  CellBuffer cells{};
  for (auto& row : cells) row.fill(Cell{0xB1, 0x1F});
  backend.Present(cells, false, 1, 1, true);
  pipes.Output();

  columns = 70;
  rows = 20;
  backend.Resized();
  EXPECT_EQ(pipes.Output(), EncodeTooSmall(70, 20));
  cells[3][3] = Cell{'z', 0x1F};
  backend.Present(cells, false, 1, 1, true);
  EXPECT_EQ(pipes.Output(), "");

  ASSERT_EQ(write(pipes.input[1], "x", 1), 1);
  std::future<int> key = std::async(std::launch::async, [&backend] { return backend.ReadKey(); });
  EXPECT_EQ(key.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
  EXPECT_EQ(pipes.Output(), "");
  columns = 80;
  rows = 25;
  ASSERT_EQ(key.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(key.get(), 'x');
  const std::string redraw = pipes.Output();
  EXPECT_EQ(redraw.rfind("\x1b[0m\x1b[2J", 0), 0u) << redraw.substr(0, 40);
  EXPECT_NE(redraw.find("z"), std::string::npos);
  EXPECT_GT(redraw.size(), 80u * 25u);
}
