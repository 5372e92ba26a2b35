// A screen backend for tests: keys come from a script, and the screen is
// photographed each time a key is asked for, so a test can look at a window
// that is gone by the time the call returns. With it, readers of cells.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

namespace support {

struct ScriptedBackend : screen::Backend {
  std::deque<int> keys;                       // a hang-up once they are used up
  std::vector<screen::CellBuffer> snapshots;  // the screen at each key wait
  const screen::Screen* screen = nullptr;     // whose cells the snapshots take
  int discards = 0;
  uint8_t startAttribute = 0x07;
  // Called with each key as it is handed out (a test arms a fault there).
  std::function<void(int key)> onKey;

  void Present(const screen::CellBuffer&, bool, int, int, bool) override {}
  int ReadKey() override {
    if (screen != nullptr) snapshots.push_back(screen->Cells);
    if (keys.empty()) return screen::kKeyHangup;
    const int key = keys.front();
    keys.pop_front();
    if (onKey) onKey(key);
    return key;
  }
  void DiscardPendingKeys() override { ++discards; }
  void Delay(int) override {}
  uint8_t StartAttribute() const override { return startAttribute; }
};

// The characters of a row from column x (1-based), length characters.
inline std::string RowText(const screen::CellBuffer& cells, int y, int x = 1, int length = screen::kColumns) {
  std::string text;
  for (int i = 0; i < length && x + i <= screen::kColumns; ++i) text += static_cast<char>(cells[y - 1][x - 1 + i].Ch);
  return text;
}

inline const screen::Cell& CellAt(const screen::CellBuffer& cells, int x, int y) { return cells[y - 1][x - 1]; }

// Column where WriteCentred puts text in a framed window from x1 to x2.
inline int CentredColumn(int x1, int x2, std::size_t length) {
  const int left = x1 + 1;
  const int right = x2 - 1;
  return (left + right - 1) / 2 - static_cast<int>(length) / 2 + 1;
}

}  // namespace support
