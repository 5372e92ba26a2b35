#include "screen/headless.h"

namespace screen {

void HeadlessBackend::Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) {
  ++presents;
  if (force) ++forcedPresents;
  if (!force && !keepUnforcedFrames) return;
  shown = cells;
  shownCursorVisible = cursorVisible;
  shownCursorX = cursorX;
  shownCursorY = cursorY;
}

int HeadlessBackend::ReadKey() {
  ++keysRead;
  if (!keys.empty()) {
    const int key = keys.front();
    keys.pop_front();
    return key;
  }
  return fallback ? fallback() : kKeyHangup;
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

uint8_t AttrAt(const Screen& screen, int x, int y) { return screen.cells[y - 1][x - 1].attr; }
uint8_t CharAt(const Screen& screen, int x, int y) { return screen.cells[y - 1][x - 1].ch; }

}  // namespace screen
