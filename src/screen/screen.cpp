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
constexpr uint8_t kBell = 7;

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

void DrawFrame(Screen& screen, const Box& box, uint8_t frameAttr) {
  for (int x = box.x1 + 1; x < box.x2; ++x) {
    PutCell(screen, x, box.y1, kFrame.horizontal, frameAttr);
    PutCell(screen, x, box.y2, kFrame.horizontal, frameAttr);
  }
  for (int y = box.y1 + 1; y < box.y2; ++y) {
    PutCell(screen, box.x1, y, kFrame.vertical, frameAttr);
    PutCell(screen, box.x2, y, kFrame.vertical, frameAttr);
  }
  PutCell(screen, box.x1, box.y1, kFrame.topLeft, frameAttr);
  PutCell(screen, box.x2, box.y1, kFrame.topRight, frameAttr);
  PutCell(screen, box.x2, box.y2, kFrame.bottomRight, frameAttr);
  PutCell(screen, box.x1, box.y2, kFrame.bottomLeft, frameAttr);
}

// A window's frame (or, without one, just its area) cleared in its attribute.
void DrawBox(Screen& screen, const Box& box, const WindowStyle& style) {
  if (!style.frame || box.x2 - box.x1 < 1 || box.y2 - box.y1 < 1) {
    FillRectangle(screen, box.x1, box.y1, box.x2, box.y2, kBlank, style.attr);
    return;
  }
  FillRectangle(screen, box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1, kBlank, style.attr);
  DrawFrame(screen, box, style.frameAttr);
}

bool FitsShadow(const Box& box) { return box.x2 + 2 <= kColumns && box.y2 <= kRows - 1; }

void DrawShadow(Screen& screen, const Box& box) {
  for (int y = box.y1 + 1; y <= box.y2; ++y)
    for (int x = box.x2 + 1; x <= box.x2 + 2; ++x) CellAt(screen, x, y).attr = kShadowAttr;
  for (int x = box.x1 + 2; x <= box.x2 + 2; ++x) CellAt(screen, x, box.y2 + 1).attr = kShadowAttr;
}

// Steps of the exploding effect: a step grows the window by about one row
// and three columns on each side.
int ExplodeSteps(const Box& box) { return std::max(1, std::max((box.y2 - box.y1) / 2, (box.x2 - box.x1) / 6)); }

// Draws the window's box at step k of n, grown from its centre.
void DrawExplodeStep(Screen& screen, const Window& window, int k, int n) {
  const Box& full = window.box;
  const int cx = (full.x1 + full.x2) / 2;
  const int cy = (full.y1 + full.y2) / 2;
  const Box step{cx - (cx - full.x1) * k / n, cy - (cy - full.y1) * k / n, cx + (full.x2 - cx) * k / n,
                 cy + (full.y2 - cy) * k / n};
  DrawBox(screen, step, window.style);
}

void RestoreSavedCells(Screen& screen, const Window& window) {
  std::size_t i = 0;
  for (int y = window.savedArea.y1; y <= window.savedArea.y2; ++y)
    for (int x = window.savedArea.x1; x <= window.savedArea.x2; ++x) CellAt(screen, x, y) = window.saved[i++];
}

// Makes the box the current window.
void SetCurrentWindow(Screen& screen, const Box& box) {
  screen.wx1 = box.x1;
  screen.wy1 = box.y1;
  screen.wx2 = box.x2;
  screen.wy2 = box.y2;
}

void EffectStep(Screen& screen) {
  screen.backend->Delay(kExplodeDelay);
  Refresh(screen, true);
}

}  // namespace

Screen::~Screen() {
  while (!stack.empty()) FreeWindow(*this, stack.back());
}

void InitScreen(Screen& screen, Backend& backend, dos::MemoryPool& pool) {
  screen.backend = &backend;
  screen.pool = &pool;
  screen.textAttr = backend.StartAttribute();
  for (auto& row : screen.cells) row.fill(Cell{kBlank, screen.textAttr});
  SetCurrentWindow(screen, Box{});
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
    } else if (ch == kBell) {
      // The bell makes no sound here.
    } else if (ch == kKeyBackspace) {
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

Window* NewWindow(Screen& screen, const Box& box, const WindowStyle& style, std::string_view header) {
  if (screen.pool == nullptr || box.x1 < 1 || box.y1 < 1 || box.x2 > kColumns || box.y2 > kRows || box.x1 > box.x2 ||
      box.y1 > box.y2)
    return nullptr;
  if (style.frame && (box.x2 - box.x1 < 2 || box.y2 - box.y1 < 2)) return nullptr;
  void* place = dos::TryAllocate(*screen.pool, sizeof(Window));
  if (place == nullptr) return nullptr;
  Window* window = new (place) Window;
  window->box = box;
  window->style = style;
  window->header = std::string(header);
  // The saved area covers the window and the place of its shadow.
  window->savedArea = Box{box.x1, box.y1, std::min(box.x2 + 2, kColumns), std::min(box.y2 + 1, kRows)};
  const Box& area = window->savedArea;
  window->savedCount = static_cast<std::size_t>(area.x2 - area.x1 + 1) * (area.y2 - area.y1 + 1);
  void* cells = dos::TryAllocate(*screen.pool, window->savedCount * sizeof(Cell));
  if (cells == nullptr) {
    window->~Window();
    dos::Deallocate(*screen.pool, place, sizeof(Window));
    return nullptr;
  }
  window->saved = new (cells) Cell[window->savedCount];
  return window;
}

bool ShowWindow(Screen& screen, Window* window) {
  if (window == nullptr) return false;
  if (window->shown) return true;
  std::size_t i = 0;
  for (int y = window->savedArea.y1; y <= window->savedArea.y2; ++y)
    for (int x = window->savedArea.x1; x <= window->savedArea.x2; ++x) window->saved[i++] = CellAt(screen, x, y);
  window->savedAttr = screen.textAttr;
  window->savedCursorX = screen.cursorX;
  window->savedCursorY = screen.cursorY;
  window->savedCursorVisible = screen.cursorVisible;
  window->savedWindow = Box{screen.wx1, screen.wy1, screen.wx2, screen.wy2};

  const Box& box = window->box;
  const WindowStyle& style = window->style;
  if (style.explode && screen.backend != nullptr) {
    const int steps = ExplodeSteps(box);
    for (int k = 1; k < steps; ++k) {
      DrawExplodeStep(screen, *window, k, steps);
      EffectStep(screen);
    }
  }

  if (style.frame) {
    if (style.clear) {
      DrawBox(screen, box, style);
    } else {
      DrawFrame(screen, box, style.frameAttr);
    }
    const int width = box.x2 - box.x1 + 1;
    const std::string_view header = std::string_view(window->header).substr(0, static_cast<std::size_t>(width - 2));
    if (!header.empty())
      PutText(screen, box.x1 + (width - static_cast<int>(header.size())) / 2, box.y1, header, style.headerAttr);
    SetCurrentWindow(screen, Box{box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1});
  } else {
    if (style.clear) FillRectangle(screen, box.x1, box.y1, box.x2, box.y2, kBlank, style.attr);
    SetCurrentWindow(screen, box);
  }
  if (screen.shadows && FitsShadow(box)) DrawShadow(screen, box);

  screen.textAttr = style.attr;
  screen.cursorX = screen.wx1;
  screen.cursorY = screen.wy1;
  window->shown = true;
  screen.stack.push_back(window);
  if (style.explode) Refresh(screen, true);
  return true;
}

void RemoveTopWindow(Screen& screen) {
  if (screen.stack.empty()) return;
  Window* window = screen.stack.back();
  screen.stack.pop_back();
  if (window->style.explode && screen.backend != nullptr) {
    const int steps = ExplodeSteps(window->box);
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
  SetCurrentWindow(screen, window->savedWindow);
  window->shown = false;
  if (window->style.explode) Refresh(screen, true);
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

Window* StatusWindow(Screen& screen, const Box& box, const WindowStyle& style, std::string_view header) {
  Window* window = NewWindow(screen, box, style, header);
  if (window == nullptr) return nullptr;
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

void PutText(Screen& screen, int x, int y, std::string_view text, uint8_t attr) {
  for (std::size_t k = 0; k < text.size(); ++k)
    PutCell(screen, x + static_cast<int>(k), y, static_cast<uint8_t>(text[k]), attr);
}

void WriteCentred(Screen& screen, std::string_view text, int row, uint8_t attr) {
  // L = 1 and R = the width, in the current window's own columns.
  const int width = screen.wx2 - screen.wx1 + 1;
  const int column = (1 + width - 1) / 2 - static_cast<int>(text.size()) / 2 + 1;
  PutText(screen, screen.wx1 + column - 1, screen.wy1 + row - 1, text, attr);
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
  PutText(screen, 66, 24, " Memory: " + std::to_string(free / 1024) + "k ", screen.textAttr);
}

std::string FormatToday(const dos::Date& today) {
  return dos::MonthDayYear(today, dos::DateStyle::kSlashesZeroFilled);
}

}  // namespace screen
