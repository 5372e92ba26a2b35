#include "screen/screen.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dos/run_time_error.h"

namespace screen {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kShadowAttr = 0x07;
constexpr int kExplodeDelay = 15;

// Frame characters of code page 437: double horizontal, single vertical.
constexpr uint8_t kTopLeft = 0xD5;
constexpr uint8_t kTopRight = 0xB8;
constexpr uint8_t kBottomRight = 0xBE;
constexpr uint8_t kBottomLeft = 0xD4;
constexpr uint8_t kHorizontal = 0xCD;
constexpr uint8_t kVertical = 0xB3;

bool OnScreen(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= kRows; }

Cell& CellAt(Screen& screen, int x, int y) { return screen.cells[y - 1][x - 1]; }

void PutCell(Screen& screen, int x, int y, uint8_t ch, uint8_t attr) {
  if (OnScreen(x, y)) CellAt(screen, x, y) = Cell{ch, attr};
}

void FillRectangle(Screen& screen, int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr) {
  const int left = std::max(x1, 1);
  const int right = std::min(x2, kColumns);
  if (left > right) return;
  for (int y = std::max(y1, 1); y <= std::min(y2, kRows); ++y)
    std::fill_n(&CellAt(screen, left, y), right - left + 1, Cell{ch, attr});
}

// Moves the current window's rows up by one and blanks its last row.
void ScrollWindowUp(Screen& screen) {
  for (int y = screen.wy1; y < screen.wy2; ++y)
    for (int x = screen.wx1; x <= screen.wx2; ++x) CellAt(screen, x, y) = CellAt(screen, x, y + 1);
  FillRectangle(screen, screen.wx1, screen.wy2, screen.wx2, screen.wy2, kBlank, screen.textAttr);
}

void LineFeed(Screen& screen) {
  if (screen.cursorY >= screen.wy2) {
    ScrollWindowUp(screen);
    screen.cursorY = screen.wy2;
  } else {
    ++screen.cursorY;
  }
}

void DrawFrame(Screen& screen, int x1, int y1, int x2, int y2, uint8_t frameAttr) {
  for (int x = x1 + 1; x < x2; ++x) {
    PutCell(screen, x, y1, kHorizontal, frameAttr);
    PutCell(screen, x, y2, kHorizontal, frameAttr);
  }
  for (int y = y1 + 1; y < y2; ++y) {
    PutCell(screen, x1, y, kVertical, frameAttr);
    PutCell(screen, x2, y, kVertical, frameAttr);
  }
  PutCell(screen, x1, y1, kTopLeft, frameAttr);
  PutCell(screen, x2, y1, kTopRight, frameAttr);
  PutCell(screen, x2, y2, kBottomRight, frameAttr);
  PutCell(screen, x1, y2, kBottomLeft, frameAttr);
}

// A window's frame (or, without one, just its area) cleared in windowAttr.
void DrawBox(Screen& screen, int x1, int y1, int x2, int y2, bool frame, uint8_t frameAttr, uint8_t windowAttr) {
  if (!frame || x2 - x1 < 1 || y2 - y1 < 1) {
    FillRectangle(screen, x1, y1, x2, y2, kBlank, windowAttr);
    return;
  }
  FillRectangle(screen, x1 + 1, y1 + 1, x2 - 1, y2 - 1, kBlank, windowAttr);
  DrawFrame(screen, x1, y1, x2, y2, frameAttr);
}

bool FitsShadow(const Window& window) { return window.x2 + 2 <= kColumns && window.y2 <= kRows - 1; }

void DrawShadow(Screen& screen, const Window& window) {
  for (int y = window.y1 + 1; y <= window.y2; ++y)
    for (int x = window.x2 + 1; x <= window.x2 + 2; ++x) CellAt(screen, x, y).attr = kShadowAttr;
  for (int x = window.x1 + 2; x <= window.x2 + 2; ++x) CellAt(screen, x, window.y2 + 1).attr = kShadowAttr;
}

// Steps of the exploding effect: a step grows the window by about one row
// and three columns on each side.
int ExplodeSteps(const Window& window) {
  return std::max(1, std::max((window.y2 - window.y1) / 2, (window.x2 - window.x1) / 6));
}

// Draws the window's box at step k of n, grown from its centre.
void DrawExplodeStep(Screen& screen, const Window& window, int k, int n) {
  const int cx = (window.x1 + window.x2) / 2;
  const int cy = (window.y1 + window.y2) / 2;
  const int bx1 = cx - (cx - window.x1) * k / n;
  const int bx2 = cx + (window.x2 - cx) * k / n;
  const int by1 = cy - (cy - window.y1) * k / n;
  const int by2 = cy + (window.y2 - cy) * k / n;
  DrawBox(screen, bx1, by1, bx2, by2, window.frame, window.frameAttr, window.windowAttr);
}

void RestoreSavedCells(Screen& screen, const Window& window) {
  std::size_t i = 0;
  for (int y = window.savedY1; y <= window.savedY2; ++y)
    for (int x = window.savedX1; x <= window.savedX2; ++x) CellAt(screen, x, y) = window.saved[i++];
}

void EffectStep(Screen& screen) {
  screen.backend->Delay(kExplodeDelay);
  Refresh(screen, true);
}

}  // namespace

Screen::~Screen() {
  while (!stack.empty()) FreeWindow(*this, stack.back());
}

void InitScreen(Screen& screen, Backend& backend, dos::MemoryPool& pool, dos::Dos& dos) {
  screen.backend = &backend;
  screen.pool = &pool;
  screen.dos = &dos;
  screen.textAttr = backend.StartAttribute();
  for (auto& row : screen.cells) row.fill(Cell{kBlank, screen.textAttr});
  screen.wx1 = 1;
  screen.wy1 = 1;
  screen.wx2 = kColumns;
  screen.wy2 = kRows;
  screen.cursorX = 1;
  screen.cursorY = 1;
}

void ClearWindow(Screen& screen) {
  const uint8_t fill = screen.fillOnce >= 0 ? static_cast<uint8_t>(screen.fillOnce) : kBlank;
  screen.fillOnce = -1;
  FillRectangle(screen, screen.wx1, screen.wy1, screen.wx2, screen.wy2, fill, screen.textAttr);
  screen.cursorX = screen.wx1;
  screen.cursorY = screen.wy1;
}

void SetFillCharOnce(Screen& screen, uint8_t ch) { screen.fillOnce = ch; }

void ClearToEndOfRow(Screen& screen) {
  FillRectangle(screen, screen.cursorX, screen.cursorY, screen.wx2, screen.cursorY, kBlank, screen.textAttr);
}

void GotoXY(Screen& screen, int x, int y) {
  const int screenX = screen.wx1 + x - 1;
  const int screenY = screen.wy1 + y - 1;
  // A position outside the window is ignored, as the DOS toolkit does.
  if (x < 1 || y < 1 || screenX > screen.wx2 || screenY > screen.wy2) return;
  screen.cursorX = screenX;
  screen.cursorY = screenY;
}

int WhereX(const Screen& screen) { return screen.cursorX - screen.wx1 + 1; }
int WhereY(const Screen& screen) { return screen.cursorY - screen.wy1 + 1; }

void HideCursor(Screen& screen) { screen.cursorVisible = false; }
void NormalCursor(Screen& screen) { screen.cursorVisible = true; }
void SetTextAttr(Screen& screen, uint8_t attr) { screen.textAttr = attr; }

void WriteText(Screen& screen, std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    if (ch == '\r') {
      screen.cursorX = screen.wx1;
    } else if (ch == '\n') {
      screen.cursorX = screen.wx1;
      LineFeed(screen);
    } else if (ch == 7) {
      // The bell makes no sound here.
    } else if (ch == 8) {
      if (screen.cursorX > screen.wx1) --screen.cursorX;
    } else {
      PutCell(screen, screen.cursorX, screen.cursorY, ch, screen.textAttr);
      // As on the DOS console, the last column's character takes the cursor
      // to the next row at once (scrolling at the bottom).
      if (screen.cursorX >= screen.wx2) {
        screen.cursorX = screen.wx1;
        LineFeed(screen);
      } else {
        ++screen.cursorX;
      }
    }
  }
  // Progress shows as it is written; the backend sends at most a frame per
  // interval unless forced.
  Refresh(screen, false);
}

void WriteLine(Screen& screen, std::string_view text) {
  WriteText(screen, text);
  WriteText(screen, "\n");
}

void WriteNumber(Screen& screen, long long value) { WriteText(screen, std::to_string(value)); }

void Refresh(Screen& screen, bool force) {
  if (screen.backend == nullptr) return;
  screen.backend->Present(screen.cells, screen.cursorVisible, screen.cursorX, screen.cursorY, force);
}

void SetShadows(Screen& screen, bool on) { screen.shadows = on; }

Window* NewWindow(Screen& screen, int x1, int y1, int x2, int y2, bool frame, bool clear, bool /*keepContents*/,
                  uint8_t windowAttr, uint8_t frameAttr, uint8_t headerAttr, std::string_view header) {
  if (screen.pool == nullptr || x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return nullptr;
  if (frame && (x2 - x1 < 2 || y2 - y1 < 2)) return nullptr;
  void* place = dos::TryAllocate(*screen.pool, sizeof(Window));
  if (place == nullptr) return nullptr;
  Window* window = new (place) Window;
  window->x1 = x1;
  window->y1 = y1;
  window->x2 = x2;
  window->y2 = y2;
  window->frame = frame;
  window->clear = clear;
  window->windowAttr = windowAttr;
  window->frameAttr = frameAttr;
  window->headerAttr = headerAttr;
  window->header = std::string(header);
  // The saved area covers the window and the place of its shadow.
  window->savedX1 = x1;
  window->savedY1 = y1;
  window->savedX2 = std::min(x2 + 2, kColumns);
  window->savedY2 = std::min(y2 + 1, kRows);
  window->savedCount = static_cast<std::size_t>(window->savedX2 - x1 + 1) * (window->savedY2 - y1 + 1);
  void* cells = dos::TryAllocate(*screen.pool, window->savedCount * sizeof(Cell));
  if (cells == nullptr) {
    window->~Window();
    dos::Deallocate(*screen.pool, place, sizeof(Window));
    return nullptr;
  }
  window->saved = new (cells) Cell[window->savedCount];
  return window;
}

void SetExploding(Window* window, bool on) {
  if (window != nullptr) window->exploding = on;
}

bool ShowWindow(Screen& screen, Window* window) {
  if (window == nullptr) return false;
  if (window->shown) return true;
  std::size_t i = 0;
  for (int y = window->savedY1; y <= window->savedY2; ++y)
    for (int x = window->savedX1; x <= window->savedX2; ++x) window->saved[i++] = CellAt(screen, x, y);
  window->savedAttr = screen.textAttr;
  window->savedCursorX = screen.cursorX;
  window->savedCursorY = screen.cursorY;
  window->savedCursorVisible = screen.cursorVisible;
  window->savedWx1 = screen.wx1;
  window->savedWy1 = screen.wy1;
  window->savedWx2 = screen.wx2;
  window->savedWy2 = screen.wy2;

  if (window->exploding && screen.backend != nullptr) {
    const int steps = ExplodeSteps(*window);
    for (int k = 1; k < steps; ++k) {
      DrawExplodeStep(screen, *window, k, steps);
      EffectStep(screen);
    }
  }

  if (window->frame) {
    if (window->clear) {
      DrawBox(screen, window->x1, window->y1, window->x2, window->y2, true, window->frameAttr, window->windowAttr);
    } else {
      DrawFrame(screen, window->x1, window->y1, window->x2, window->y2, window->frameAttr);
    }
    const int width = window->x2 - window->x1 + 1;
    const std::string_view header = std::string_view(window->header).substr(0, static_cast<std::size_t>(width - 2));
    if (!header.empty()) {
      const int start = window->x1 + (width - static_cast<int>(header.size())) / 2;
      for (std::size_t k = 0; k < header.size(); ++k)
        PutCell(screen, start + static_cast<int>(k), window->y1, static_cast<uint8_t>(header[k]), window->headerAttr);
    }
    screen.wx1 = window->x1 + 1;
    screen.wy1 = window->y1 + 1;
    screen.wx2 = window->x2 - 1;
    screen.wy2 = window->y2 - 1;
  } else {
    if (window->clear) FillRectangle(screen, window->x1, window->y1, window->x2, window->y2, kBlank, window->windowAttr);
    screen.wx1 = window->x1;
    screen.wy1 = window->y1;
    screen.wx2 = window->x2;
    screen.wy2 = window->y2;
  }
  if (screen.shadows && FitsShadow(*window)) DrawShadow(screen, *window);

  screen.textAttr = window->windowAttr;
  screen.cursorX = screen.wx1;
  screen.cursorY = screen.wy1;
  window->shown = true;
  screen.stack.push_back(window);
  if (window->exploding) Refresh(screen, true);
  return true;
}

void RemoveTopWindow(Screen& screen) {
  if (screen.stack.empty()) return;
  Window* window = screen.stack.back();
  screen.stack.pop_back();
  if (window->exploding && screen.backend != nullptr) {
    const int steps = ExplodeSteps(*window);
    for (int k = steps - 1; k >= 1; --k) {
      RestoreSavedCells(screen, *window);
      DrawExplodeStep(screen, *window, k, steps);
      EffectStep(screen);
    }
  }
  RestoreSavedCells(screen, *window);
  screen.textAttr = window->savedAttr;
  screen.cursorX = window->savedCursorX;
  screen.cursorY = window->savedCursorY;
  screen.cursorVisible = window->savedCursorVisible;
  screen.wx1 = window->savedWx1;
  screen.wy1 = window->savedWy1;
  screen.wx2 = window->savedWx2;
  screen.wy2 = window->savedWy2;
  window->shown = false;
  if (window->exploding) Refresh(screen, true);
}

void FreeWindow(Screen& screen, Window* window) {
  if (window == nullptr || screen.pool == nullptr) return;
  // A window freed while still shown is dropped from the stack so that no
  // later removal reaches freed memory.
  std::erase(screen.stack, window);
  dos::Deallocate(*screen.pool, window->saved, window->savedCount * sizeof(Cell));
  window->~Window();
  dos::Deallocate(*screen.pool, window, sizeof(Window));
}

Window* StatusWindow(Screen& screen, int x1, int y1, int x2, int y2, uint8_t windowAttr, uint8_t frameAttr,
                     uint8_t headerAttr, std::string_view header) {
  Window* window = NewWindow(screen, x1, y1, x2, y2, true, true, false, windowAttr, frameAttr, headerAttr, header);
  if (window == nullptr) return nullptr;
  SetExploding(window, true);
  if (!ShowWindow(screen, window)) {
    FreeWindow(screen, window);
    return nullptr;
  }
  return window;
}

void CloseStatusWindow(Screen& screen, Window* window) {
  if (window == nullptr) return;
  if (!screen.stack.empty() && screen.stack.back() == window) RemoveTopWindow(screen);
  FreeWindow(screen, window);
}

void WriteCentred(Screen& screen, std::string_view text, int row, uint8_t attr) {
  // L = 1 and R = the width, in the current window's own columns.
  const int width = screen.wx2 - screen.wx1 + 1;
  const int column = (1 + width - 1) / 2 - static_cast<int>(text.size()) / 2 + 1;
  const int x = screen.wx1 + column - 1;
  const int y = screen.wy1 + row - 1;
  if (y >= 1 && y <= kRows) {
    // The characters that fall on the screen's row.
    const int first = std::max(1, x);
    const int last = std::min(kColumns, x + static_cast<int>(text.size()) - 1);
    for (int at = first; at <= last; ++at) CellAt(screen, at, y) = Cell{static_cast<uint8_t>(text[at - x]), attr};
  }
  Refresh(screen, false);
}

int ReadKey(Screen& screen) {
  if (screen.backend == nullptr) return kKeyHangup;
  Refresh(screen, true);
  return screen.backend->ReadKey();
}

void WaitKey(Screen& screen) { ReadKey(screen); }

bool AskYesNo(Screen& screen, std::string_view prompt, int row, int column, uint8_t attr, char defaultAnswer) {
  GotoXY(screen, column, row);
  const uint8_t before = screen.textAttr;
  screen.textAttr = attr;
  WriteText(screen, prompt);
  WriteText(screen, " [");
  WriteText(screen, std::string_view(&defaultAnswer, 1));
  WriteText(screen, "] ");
  screen.textAttr = before;
  NormalCursor(screen);
  for (;;) {
    const int key = ReadKey(screen);
    if (key == kKeyHangup) throw dos::ProgramEnd{1};
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
    if (key == kKeyEnter) return defaultAnswer == 'Y' || defaultAnswer == 'y';
  }
}

void ShowMemory(Screen& screen) {
  const std::size_t free = screen.pool != nullptr ? screen.pool->Free() : 0;
  const std::string text = " Memory: " + std::to_string(free / 1024) + "k ";
  for (std::size_t k = 0; k < text.size(); ++k)
    PutCell(screen, 66 + static_cast<int>(k), 24, static_cast<uint8_t>(text[k]), screen.textAttr);
}

std::string FormatToday(Screen& screen) {
  // A run finished after an interruption keeps the day it began.
  const dos::Date today = screen.dos != nullptr && screen.dos->runDate ? *screen.dos->runDate : dos::Today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", today.month, today.day, today.year);
  return text;
}

}  // namespace screen
