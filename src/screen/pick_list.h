// The scrolling two-column pick list the conference editor runs on. It knows
// nothing of conferences: it gets its item texts by callback.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace screen {

enum PickCommand : uint8_t {
  kCmdNone = 0,
  kCmdPrintable = 1,
  kCmdUp = 2,
  kCmdDown = 3,
  kCmdPageUp = 4,
  kCmdPageDown = 5,
  kCmdLeft = 6,
  kCmdRight = 7,
  kCmdQuit = 8,
  kCmdProcess = 9,
  kCmdHelp = 10,
  kCmdFirst = 11,
  kCmdLast = 12,
  kCmdTag = 14,
  kCmdInsert = 15,
  kCmdDelete = 16,
  kCmdClear = 17,
};

struct PickKeyEntry {
  int KeyCount = 1;  // 1 or 2
  int First = kKeyNone;
  int Second = kKeyNone;
  uint8_t Command = kCmdNone;
  bool Disabled = false;  // bound to command 0: matches no key
};

constexpr std::size_t kPickKeyTableSize = 40;

struct PickKeyTable {
  std::vector<PickKeyEntry> Entries;  // at most kPickKeyTableSize
};

// The toolkit's built-in bindings (Alt-F bound to command 16 among them).
PickKeyTable DefaultPickKeys();
bool BindPickKey(PickKeyTable& table, uint8_t command, int keyCount, int firstKey, int secondKey);

struct PickColours {
  uint8_t Item = 0x1F, Indicator = 0x1C, Search = 0x20, Highlight = 0x70, AltItem = 0x07, AltHighlight = 0x0F;
};

using ItemTextFn = std::function<std::string(uint16_t item)>;

// The list's position: highlighted item H and first shown item F, from 1.
struct PickPosition {
  int Highlight = 1;
  int First = 1;
};

// Settles the view on entry (H out of range, F on a row start, H visible,
// no empty last row).
void SettlePickView(int n, PickPosition& position);
// Applies one movement command (Up .. Last) to the position, then rests the
// highlight on an item. Pure: the table tests drive it directly.
void MovePick(int n, PickPosition& position, uint8_t command);

void ShowPickList(Screen& screen, Window* window, const ItemTextFn& itemText, int n, const PickColours& colours,
                  PickPosition& position);
// Runs the list until a command that ends a run (Quit, Process, Tag, Insert,
// Delete, Clear); returns it, or kCmdNone at once for N = 0 or a window that
// cannot be shown. A hang-up of the terminal (kKeyHangup) throws
// dos::ProgramEnd{1}: nothing has been written while the editor runs.
uint8_t RunPickList(Screen& screen, Window* window, const ItemTextFn& itemText, int n, const PickColours& colours,
                    PickPosition& position, const PickKeyTable& keys, bool keepHighlight);

}  // namespace screen
