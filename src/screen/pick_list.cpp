#include "screen/pick_list.h"

#include <algorithm>

#include "dos/run_time_error.h"

namespace screen {

namespace {

constexpr int kWindowRows = 21;
constexpr int kPageItems = 2 * kWindowRows;
constexpr int kCellWidth = 39;
constexpr uint8_t kUpMark = 0x18;
constexpr uint8_t kDownMark = 0x19;

// The list's shape for N items: rows in use and the largest first item.
struct PickShape {
  int Rows;
  int LastFirst;
  bool Fits;
};

PickShape ShapeOf(int n) {
  const int fullRows = (n + 1) / 2;
  const int rows = std::min(kWindowRows, fullRows);
  const int lastFirst = 2 * (fullRows - rows) + 1;
  return PickShape{rows, lastFirst, lastFirst == 1};
}

int RowOf(const PickPosition& position) { return (position.Highlight - position.First) / 2 + 1; }
int ColumnOf(const PickPosition& position) { return (position.Highlight - 1) % 2 + 1; }
int ItemAt(const PickPosition& position, int row, int column) { return position.First + 2 * (row - 1) + (column - 1); }

// The highlight never rests behind item N: it climbs its column, and from
// the top row goes on at the bottom row of the column on its left.
void RestOnItem(int n, const PickShape& shape, PickPosition& position) {
  while (position.Highlight > n) {
    if (RowOf(position) > 1) {
      position.Highlight -= 2;
    } else {
      position.Highlight = ItemAt(position, shape.Rows, 1);
    }
  }
}

// Down's move once the cell below is not available (shared with Page down).
void DownPastColumnEnd(int n, const PickShape& shape, PickPosition& position) {
  if (position.First < shape.LastFirst) {
    position.First += 2;
    position.Highlight += 2;
  } else if (shape.Fits) {
    if (ColumnOf(position) == 2) {
      position.Highlight = ItemAt(position, 1, 1);
    } else if (ItemAt(position, 1, 2) <= n) {
      position.Highlight = ItemAt(position, 1, 2);
    }
  }
}

bool CellBelowHoldsItem(int n, const PickShape& shape, const PickPosition& position) {
  return RowOf(position) < shape.Rows && position.Highlight + 2 <= n;
}

void MoveUp(const PickShape& shape, PickPosition& position) {
  if (RowOf(position) > 1) {
    position.Highlight -= 2;
  } else if (position.First > 1) {
    position.First -= 2;
    position.Highlight -= 2;
  } else if (shape.Fits) {
    position.Highlight = ItemAt(position, shape.Rows, 3 - ColumnOf(position));
  }
}

void MoveDown(int n, const PickShape& shape, PickPosition& position) {
  if (CellBelowHoldsItem(n, shape, position)) {
    position.Highlight += 2;
  } else {
    DownPastColumnEnd(n, shape, position);
  }
}

void MoveLeft(int n, const PickShape& shape, PickPosition& position) {
  if (position.Highlight == 1) {
    if (shape.Fits) position.Highlight = n;
    return;
  }
  if (ColumnOf(position) == 1 && RowOf(position) == 1) position.First -= 2;
  position.Highlight -= 1;
}

void MoveRight(int n, const PickShape& shape, PickPosition& position) {
  if (position.Highlight >= n) {
    if (shape.Fits) position.Highlight = 1;
    return;
  }
  if (ColumnOf(position) == 2 && RowOf(position) == shape.Rows) position.First += 2;
  position.Highlight += 1;
}

void MovePageUp(const PickShape& shape, PickPosition& position) {
  if (position.First > 1) {
    const int first = std::max(1, position.First - kPageItems);
    position.Highlight -= position.First - first;
    position.First = first;
  } else if (RowOf(position) > 1) {
    position.Highlight = ItemAt(position, 1, ColumnOf(position));
  } else if (shape.Fits) {
    position.Highlight = ItemAt(position, shape.Rows, 3 - ColumnOf(position));
  }
}

void MovePageDown(int n, const PickShape& shape, PickPosition& position) {
  if (position.First < shape.LastFirst) {
    const int first = std::min(shape.LastFirst, position.First + kPageItems);
    position.Highlight += first - position.First;
    position.First = first;
  } else if (CellBelowHoldsItem(n, shape, position)) {
    position.Highlight = ItemAt(position, shape.Rows, ColumnOf(position));
  } else if (shape.Fits) {
    DownPastColumnEnd(n, shape, position);
  }
}

constexpr PickKeyEntry kDefaultKeys[] = {
    {1, kKeyUp, kKeyNone, kCmdUp, false},          {1, CtrlKey('E'), kKeyNone, kCmdUp, false},
    {1, CtrlKey('W'), kKeyNone, kCmdUp, false},    {1, kKeyDown, kKeyNone, kCmdDown, false},
    {1, CtrlKey('X'), kKeyNone, kCmdDown, false},  {1, CtrlKey('Z'), kKeyNone, kCmdDown, false},
    {1, kKeyLeft, kKeyNone, kCmdLeft, false},      {1, CtrlKey('S'), kKeyNone, kCmdLeft, false},
    {1, kKeyRight, kKeyNone, kCmdRight, false},    {1, CtrlKey('D'), kKeyNone, kCmdRight, false},
    {1, kKeyPgUp, kKeyNone, kCmdPageUp, false},    {1, CtrlKey('R'), kKeyNone, kCmdPageUp, false},
    {1, kKeyPgDn, kKeyNone, kCmdPageDown, false},  {1, CtrlKey('C'), kKeyNone, kCmdPageDown, false},
    {1, kKeyHome, kKeyNone, kCmdFirst, false},     {2, CtrlKey('Q'), 'R', kCmdFirst, false},
    {1, kKeyEnd, kKeyNone, kCmdLast, false},       {2, CtrlKey('Q'), 'C', kCmdLast, false},
    {1, kKeyF1, kKeyNone, kCmdHelp, false},        {1, kKeyEsc, kKeyNone, kCmdQuit, false},
    {1, kKeyF10, kKeyNone, kCmdProcess, false},    {1, kKeySpace, kKeyNone, kCmdTag, false},
    {1, AltKey('I'), kKeyNone, kCmdInsert, false}, {1, AltKey('C'), kKeyNone, kCmdClear, false},
    {1, AltKey('F'), kKeyNone, kCmdDelete, false},
};

// The second key of a two-key sequence: a letter in either case or its
// control key all mean the upper-case letter.
int NormalSecondKey(int key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= 1 && key <= 26) return key - 1 + 'A';
  return key;
}

bool SameSequence(const PickKeyEntry& entry, int keyCount, int firstKey, int secondKey) {
  return entry.KeyCount == keyCount && entry.First == firstKey &&
         (keyCount == 1 || NormalSecondKey(entry.Second) == NormalSecondKey(secondKey));
}

bool EndsRun(uint8_t command) {
  return command == kCmdQuit || command == kCmdProcess || (command >= kCmdTag && command <= kCmdClear);
}

bool IsMovement(uint8_t command) {
  return (command >= kCmdUp && command <= kCmdRight) || command == kCmdFirst || command == kCmdLast;
}

int ReadListKey(Screen& screen) {
  HideCursor(screen);
  const int key = ReadKey(screen);
  if (key == kKeyHangup) throw dos::ProgramEnd{1};
  return key;
}

// The command of the next key sequence typed; kCmdNone for keys not in
// the table.
uint8_t ReadCommand(Screen& screen, const PickKeyTable& keys) {
  const int key = ReadListKey(screen);
  bool startsSequence = false;
  for (const PickKeyEntry& entry : keys.Entries) {
    if (entry.Disabled || entry.First != key) continue;
    if (entry.KeyCount == 1) return entry.Command;
    startsSequence = true;
  }
  if (!startsSequence) return kCmdNone;
  const int second = ReadListKey(screen);
  for (const PickKeyEntry& entry : keys.Entries) {
    if (!entry.Disabled && entry.KeyCount == 2 && SameSequence(entry, 2, key, second)) return entry.Command;
  }
  return kCmdNone;
}

std::string CellText(const ItemTextFn& itemText, int item, int n) {
  std::string text = item <= n ? itemText(static_cast<uint16_t>(item)) : std::string();
  text.resize(kCellWidth, ' ');
  return text;
}

void DrawCells(Screen& screen, const Window& window, const ItemTextFn& itemText, int n, const PickColours& colours,
               const PickPosition& position, bool withHighlight) {
  for (int row = 1; row <= kWindowRows; ++row) {
    for (int column = 1; column <= 2; ++column) {
      const int item = ItemAt(position, row, column);
      const uint8_t attr = withHighlight && item == position.Highlight ? colours.Highlight : colours.Item;
      PutText(screen, window.Box.X1 + 1 + (column - 1) * kCellWidth, window.Box.Y1 + row, CellText(itemText, item, n),
              attr);
    }
  }
}

int IndicatorColumn(const Window& window) { return window.Box.X2 - 14; }

void DrawIndicator(Screen& screen, const Window& window, int n, const PickColours& colours,
                   const PickPosition& position) {
  if (n <= kPageItems) return;
  const PickShape shape = ShapeOf(n);
  std::string text = " ";
  text.push_back(static_cast<char>(position.First > 1 ? kUpMark : ' '));
  text.push_back(static_cast<char>(position.First < shape.LastFirst ? kDownMark : ' '));
  text += " for more ";
  PutText(screen, IndicatorColumn(window), window.Box.Y2, text, colours.Indicator);
}

void RemoveIndicator(Screen& screen, const Window& window, int n) {
  if (n <= kPageItems || !window.Style.Frame) return;
  PutText(screen, IndicatorColumn(window), window.Box.Y2, std::string(13, static_cast<char>(kFrame.Horizontal)),
          window.Style.FrameAttr);
}

}  // namespace

PickKeyTable DefaultPickKeys() {
  PickKeyTable table;
  table.Entries.assign(std::begin(kDefaultKeys), std::end(kDefaultKeys));
  return table;
}

bool BindPickKey(PickKeyTable& table, uint8_t command, int keyCount, int firstKey, int secondKey) {
  if (keyCount != 1 && keyCount != 2) return false;
  for (PickKeyEntry& entry : table.Entries) {
    if (SameSequence(entry, keyCount, firstKey, secondKey)) {
      entry.Command = command;
      entry.Disabled = command == kCmdNone;
      return true;
    }
  }
  if (table.Entries.size() >= kPickKeyTableSize) return false;
  table.Entries.push_back(
      PickKeyEntry{keyCount, firstKey, keyCount == 2 ? secondKey : kKeyNone, command, command == kCmdNone});
  return true;
}

void SettlePickView(int n, PickPosition& position) {
  if (n <= 0) return;
  const PickShape shape = ShapeOf(n);
  if (position.Highlight <= 0 || position.Highlight > n) {
    position.Highlight = 1;
    position.First = 1;
  }
  position.First = std::clamp(position.First, 1, position.Highlight);
  position.First -= (position.First - 1) % 2;
  if (position.Highlight >= position.First + 2 * shape.Rows)
    position.First = position.Highlight - (position.Highlight - 1) % 2;
  while (position.First > 2 && position.First + 2 * (shape.Rows - 1) > n) position.First -= 2;
}

void MovePick(int n, PickPosition& position, uint8_t command) {
  if (n <= 0) return;
  const PickShape shape = ShapeOf(n);
  switch (command) {
    case kCmdUp: MoveUp(shape, position); break;
    case kCmdDown: MoveDown(n, shape, position); break;
    case kCmdLeft: MoveLeft(n, shape, position); break;
    case kCmdRight: MoveRight(n, shape, position); break;
    case kCmdPageUp: MovePageUp(shape, position); break;
    case kCmdPageDown: MovePageDown(n, shape, position); break;
    case kCmdFirst:
      position.Highlight = 1;
      position.First = 1;
      break;
    case kCmdLast:
      position.First = shape.LastFirst;
      position.Highlight = ItemAt(position, shape.Rows, 2);
      break;
    default: return;
  }
  RestOnItem(n, shape, position);
}

void ShowPickList(Screen& screen, Window* window, const ItemTextFn& itemText, int n, const PickColours& colours,
                  PickPosition& position) {
  if (window == nullptr || !ShowWindow(screen, window)) return;
  if (n > 0) SettlePickView(n, position);
  DrawCells(screen, *window, itemText, n, colours, position, n > 0);
  DrawIndicator(screen, *window, n, colours, position);
}

uint8_t RunPickList(Screen& screen, Window* window, const ItemTextFn& itemText, int n, const PickColours& colours,
                    PickPosition& position, const PickKeyTable& keys, bool keepHighlight) {
  if (n <= 0 || window == nullptr || !ShowWindow(screen, window)) return kCmdNone;
  SettlePickView(n, position);
  for (;;) {
    DrawCells(screen, *window, itemText, n, colours, position, true);
    DrawIndicator(screen, *window, n, colours, position);
    const uint8_t command = ReadCommand(screen, keys);
    if (IsMovement(command)) MovePick(n, position, command);
    if (!EndsRun(command)) continue;
    if (!keepHighlight) {
      DrawCells(screen, *window, itemText, n, colours, position, false);
      RemoveIndicator(screen, *window, n);
    }
    return command;
  }
}

}  // namespace screen
