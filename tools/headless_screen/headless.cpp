#include "headless_screen/headless.h"

namespace screen {

void HeadlessBackend::Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) {
  ++Presents;
  if (force) ++ForcedPresents;
  if (!force && !KeepUnforcedFrames) return;
  Shown = cells;
  ShownCursorVisible = cursorVisible;
  ShownCursorX = cursorX;
  ShownCursorY = cursorY;
}

int HeadlessBackend::ReadKey() {
  ++KeysRead;
  if (!Keys.empty()) {
    const int key = Keys.front();
    Keys.pop_front();
    return key;
  }
  return Fallback ? Fallback() : kKeyHangup;
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.Cells[row - 1]) text.push_back(static_cast<char>(cell.Ch));
  return text;
}

uint8_t AttrAt(const Screen& screen, int x, int y) { return screen.Cells[y - 1][x - 1].Attr; }
uint8_t CharAt(const Screen& screen, int x, int y) { return screen.Cells[y - 1][x - 1].Ch; }

}  // namespace screen
