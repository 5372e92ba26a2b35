#include "screen/terminal_output.h"

#include <algorithm>

namespace screen {

namespace {

// CGA numbers colours blue-green-red, ANSI red-green-blue: 1<->4, 3<->6.
constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendCursorMove(std::string& out, int x, int y) {
  out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

}  // namespace

std::string AttributeSgr(uint8_t attr) {
  if (attr == kTerminalDefaultAttr) return "\x1b[0m";
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const int foregroundCode = foreground < 8 ? 30 + kCgaToAnsi[foreground] : 90 + kCgaToAnsi[foreground - 8];
  return "\x1b[0;" + std::to_string(foregroundCode) + ";" + std::to_string(40 + kCgaToAnsi[background]) + "m";
}

std::string EncodeTooSmall(int columns, int rows) {
  const std::string_view text = kTooSmallText.substr(0, static_cast<std::size_t>(std::max(columns, 1)));
  const int row = std::max((rows + 1) / 2, 1);
  const int column = std::max((columns - static_cast<int>(text.size())) / 2 + 1, 1);
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  AppendCursorMove(out, column, row);
  out += text;
  return out;
}

std::string EncodeFrame(TerminalFrame& shown, const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY) {
  std::string out;
  if (!shown.Valid) out += "\x1b[0m\x1b[2J";
  const Charset* charset = shown.Charset;
  bool inGraphics = false;
  int attr = -1;
  int atX = -1, atY = -1;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const Cell& cell = cells[y][x];
      if (shown.Valid && shown.Cells[y][x] == cell) continue;
      if (atX != x || atY != y) AppendCursorMove(out, x + 1, y + 1);
      if (cell.Attr != attr) {
        out += AttributeSgr(cell.Attr);
        attr = cell.Attr;
      }
      if (charset == nullptr) {
        out += Cp437ToUtf8(cell.Ch);
      } else {
        if (charset->Graphics[cell.Ch] != inGraphics) {
          inGraphics = !inGraphics;
          out += inGraphics ? charset->EnterGraphics : charset->LeaveGraphics;
        }
        out += charset->Text[cell.Ch];
      }
      // With autowrap off the cursor stays in the last column.
      atX = x + 1;
      atY = y;
    }
  }
  // Every frame ends in the normal set, so the next one knows where it is.
  if (inGraphics) out += charset->LeaveGraphics;
  if (!out.empty() && shown.Valid && shown.CursorVisible) out.insert(0, "\x1b[?25l");
  cursorX = std::clamp(cursorX, 1, kColumns);
  cursorY = std::clamp(cursorY, 1, kRows);
  if (cursorVisible) {
    if (!out.empty() || !shown.Valid || !shown.CursorVisible || shown.CursorX != cursorX || shown.CursorY != cursorY) {
      AppendCursorMove(out, cursorX, cursorY);
      out += "\x1b[?25h";
    }
  } else if (!shown.Valid || shown.CursorVisible) {
    out += "\x1b[?25l";
  }
  shown.Cells = cells;
  shown.Valid = true;
  shown.CursorVisible = cursorVisible;
  shown.CursorX = cursorX;
  shown.CursorY = cursorY;
  return out;
}

}  // namespace screen
