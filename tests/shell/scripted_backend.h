// A screen backend for the shell's tests: keys come from a script, and the
// screen is photographed each time the program asks for a key, so a test
// can look at a window that is gone by the time the call returns.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

namespace shelltest {

struct ScriptedBackend : screen::Backend {
  std::deque<int> keys;
  std::vector<screen::CellBuffer> snapshots;  // the screen at each key wait
  const screen::Screen* screen = nullptr;  // whose cells the snapshots take
  int discards = 0;
  uint8_t startAttribute = 0x07;

  void Present(const screen::CellBuffer&, bool, int, int, bool) override {}
  int ReadKey() override {
    if (screen != nullptr) snapshots.push_back(screen->cells);
    if (keys.empty()) return screen::kKeyHangup;
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  void DiscardPendingKeys() override { ++discards; }
  void Delay(int) override {}
  uint8_t StartAttribute() const override { return startAttribute; }
};

// The characters of a row from column x (1-based), length characters.
inline std::string RowText(const screen::CellBuffer& cells, int y, int x = 1, int length = screen::kColumns) {
  std::string text;
  for (int i = 0; i < length && x + i <= screen::kColumns; ++i) text += static_cast<char>(cells[y - 1][x - 1 + i].ch);
  return text;
}

inline const screen::Cell& CellAt(const screen::CellBuffer& cells, int x, int y) { return cells[y - 1][x - 1]; }

}  // namespace shelltest
