// The text-mode screen: an 80 x 25 buffer of code page 437 characters with
// CGA attributes, a current attribute and window, framed windows that save
// what they cover, and key input. A backend puts the buffer on a terminal,
// or, in tests, lets a script supply the keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/host/memory_pool.h"
#include "screen/keys.h"

namespace screen {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

using CellBuffer = std::array<std::array<Cell, kColumns>, kRows>;

// Where the screen goes: a terminal, or a test double.
struct Backend {
  virtual ~Backend() = default;
  // Sends the buffer (only what changed) to the output. force: now, not
  // throttled (before a key wait, at the end, after a window's effect step).
  virtual void Present(const CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) = 0;
  // Waits for and returns the next key (kKeyHangup when input is gone).
  virtual int ReadKey() = 0;
  // Throws away keys typed ahead.
  virtual void DiscardPendingKeys() = 0;
  // Pause of the exploding effect (no pause in tests).
  virtual void Delay(int milliseconds) = 0;
  // Attribute of the user's own colours at start (SavedTextAttr).
  virtual uint8_t StartAttribute() const = 0;
};

// A window's outer corners, 1-based screen positions; with a frame the
// inside is one cell smaller all round.
struct Box {
  int X1 = 1, Y1 = 1, X2 = kColumns, Y2 = kRows;
};

// How a window looks. Every frame is drawn in kFrame's characters; shadows
// are the screen's (SetShadows), cast by every window they fit beside.
struct WindowStyle {
  uint8_t Attr = 0x07;  // the inside, and the text attribute while it is shown
  uint8_t FrameAttr = 0x07;
  uint8_t HeaderAttr = 0x07;  // the header, centred in the top border
  bool Frame = true;
  bool Clear = true;     // the inside blanked when it is shown
  bool Explode = false;  // grows from its centre when shown, shrinks when removed
};

// The frame's characters in code page 437 (corners clockwise from the top
// left): double horizontal, single vertical lines.
struct FrameChars {
  uint8_t TopLeft, TopRight, BottomRight, BottomLeft, Horizontal, Vertical;
};
constexpr FrameChars kFrame{0xD5, 0xB8, 0xBE, 0xD4, 0xCD, 0xB3};

// A window made by NewWindow.
struct Window {
  screen::Box Box;
  WindowStyle Style;
  std::string Header;
  bool Shown = false;
  // What ShowWindow saved, to put back on RemoveTopWindow.
  Cell* Saved = nullptr;  // the cells of SavedArea, row by row (pool memory)
  std::size_t SavedCount = 0;
  screen::Box SavedArea;  // the box and the place of its shadow, x1..x2+2, y1..y2+1
  uint8_t SavedAttr = 0;
  int SavedCursorX = 1, SavedCursorY = 1;
  bool SavedCursorVisible = false;
  screen::Box SavedWindow;  // the current window's inside before this one
};

struct Screen {
  CellBuffer Cells{};
  screen::Backend* Backend = nullptr;
  dos::MemoryPool* Pool = nullptr;
  uint8_t TextAttr = 0x07;
  // Current window's inside, 1-based screen coordinates.
  int Wx1 = 1, Wy1 = 1, Wx2 = kColumns, Wy2 = kRows;
  // Cursor, 1-based screen coordinates.
  int CursorX = 1, CursorY = 1;
  bool CursorVisible = true;
  bool Shadows = false;
  int FillOnce = -1;           // fill character for the next clear only
  std::vector<Window*> Stack;  // shown windows, top last

  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  // Gives back the memory of windows still shown (a run that ended inside a
  // step); draws nothing. The pool must outlive the screen.
  ~Screen();
};

// Wires the screen to a backend and the pool.
void InitScreen(Screen& screen, Backend& backend, dos::MemoryPool& pool);

// --- Output at the cursor, in the current window and attribute ---
void ClearWindow(Screen& screen);  // fill the current window, cursor to 1,1
void SetFillCharOnce(Screen& screen, uint8_t ch);
void ClearToEndOfRow(Screen& screen);
void GotoXY(Screen& screen, int x, int y);  // 1-based inside the current window
void HideCursor(Screen& screen);
void NormalCursor(Screen& screen);
void SetTextAttr(Screen& screen, uint8_t attr);
// Writes through "standard output": wraps at the window's right edge and
// scrolls the window at its bottom. "\n" in text is a line break (CR LF).
void WriteText(Screen& screen, std::string_view text);
void WriteLine(Screen& screen, std::string_view text = {});
// Sends the buffer to the backend (throttled unless forced).
void Refresh(Screen& screen, bool force = false);

// --- Windows ---
void SetShadows(Screen& screen, bool on);
// Nullptr when memory for it cannot be had.
Window* NewWindow(Screen& screen, const Box& box, const WindowStyle& style, std::string_view header);
bool ShowWindow(Screen& screen, Window* window);
void RemoveTopWindow(Screen& screen);
void FreeWindow(Screen& screen, Window* window);

// A window made and shown in one call (the status, error and question
// windows, which explode, and the editor's message window); nullptr, with
// nothing kept, when it cannot be made or shown.
Window* StatusWindow(Screen& screen, const Box& box, const WindowStyle& style, std::string_view header);
// RemoveTopWindow and FreeWindow of a status window.
void CloseStatusWindow(Screen& screen, Window* window);

// Puts text on the screen from column x of row y (screen positions) in
// attr, cell by cell; what falls off the screen is dropped. The cursor
// stays and nothing is sent.
void PutText(Screen& screen, int x, int y, std::string_view text, uint8_t attr);

// Writes text on a row of the current window, centred between its inside
// columns; no clipping; the cursor stays.
void WriteCentred(Screen& screen, std::string_view text, int row, uint8_t attr);

// --- Input ---
int ReadKey(Screen& screen);  // refreshes first
void WaitKey(Screen& screen);
bool AskYesNo(Screen& screen, std::string_view prompt, int row, int column, uint8_t attr, char defaultAnswer);

// The free-memory field at column 66, row 24 of the screen, in the current
// attribute: " Memory: " + free pool bytes div 1024 + "k ".
void ShowMemory(Screen& screen);

// "mm/dd/yyyy" of today.
std::string FormatToday(const dos::Date& today);

}  // namespace screen
