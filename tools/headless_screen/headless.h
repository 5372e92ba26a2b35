// The test double of the screen: keys come from a script, the cells stay in
// the buffer for the test to read, and nothing waits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "screen/screen.h"

namespace screen {

struct HeadlessBackend : Backend {
  std::deque<int> Keys;
  // Asked for a key when the script is empty (a test that reacts to what
  // is on the screen); without it, an empty script is a hang-up.
  std::function<int()> Fallback;
  uint8_t StartAttr = 0x07;
  int Presents = 0;
  int ForcedPresents = 0;
  int Delays = 0;
  int KeysRead = 0;
  // What the last Present showed.
  CellBuffer Shown{};
  bool ShownCursorVisible = false;
  int ShownCursorX = 1, ShownCursorY = 1;
  // Off: like the terminal, only forced frames are taken (before a key
  // wait, the window effects, the end); the others are only counted.
  bool KeepUnforcedFrames = true;

  void Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) override;
  int ReadKey() override;
  void DiscardPendingKeys() override {}
  void Delay(int /*milliseconds*/) override { ++Delays; }
  uint8_t StartAttribute() const override { return StartAttr; }
};

// The code page 437 bytes of a screen row (1-based), all 80 of them.
std::string RowText(const Screen& screen, int row);
uint8_t AttrAt(const Screen& screen, int x, int y);
uint8_t CharAt(const Screen& screen, int x, int y);

}  // namespace screen
