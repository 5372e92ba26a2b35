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

Cell& CellAt(Screen& screen, int x, int y) { return screen.Cells[y - 1][x - 1]; }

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
  for (int y = screen.Wy1; y < screen.Wy2; ++y)
    for (int x = screen.Wx1; x <= screen.Wx2; ++x) CellAt(screen, x, y) = CellAt(screen, x, y + 1);
  FillRectangle(screen, screen.Wx1, screen.Wy2, screen.Wx2, screen.Wy2, kBlank, screen.TextAttr);
}

void LineFeed(Screen& screen) {
  if (screen.CursorY >= screen.Wy2) {
    ScrollWindowUp(screen);
    screen.CursorY = screen.Wy2;
  } else {
    ++screen.CursorY;
  }
}

void DrawFrame(Screen& screen, const Box& box, uint8_t frameAttr) {
  for (int x = box.X1 + 1; x < box.X2; ++x) {
    PutCell(screen, x, box.Y1, kFrame.Horizontal, frameAttr);
    PutCell(screen, x, box.Y2, kFrame.Horizontal, frameAttr);
  }
  for (int y = box.Y1 + 1; y < box.Y2; ++y) {
    PutCell(screen, box.X1, y, kFrame.Vertical, frameAttr);
    PutCell(screen, box.X2, y, kFrame.Vertical, frameAttr);
  }
  PutCell(screen, box.X1, box.Y1, kFrame.TopLeft, frameAttr);
  PutCell(screen, box.X2, box.Y1, kFrame.TopRight, frameAttr);
  PutCell(screen, box.X2, box.Y2, kFrame.BottomRight, frameAttr);
  PutCell(screen, box.X1, box.Y2, kFrame.BottomLeft, frameAttr);
}

// A window's frame (or, without one, just its area) cleared in its attribute.
void DrawBox(Screen& screen, const Box& box, const WindowStyle& style) {
  if (!style.Frame || box.X2 - box.X1 < 1 || box.Y2 - box.Y1 < 1) {
    FillRectangle(screen, box.X1, box.Y1, box.X2, box.Y2, kBlank, style.Attr);
    return;
  }
  FillRectangle(screen, box.X1 + 1, box.Y1 + 1, box.X2 - 1, box.Y2 - 1, kBlank, style.Attr);
  DrawFrame(screen, box, style.FrameAttr);
}

bool FitsShadow(const Box& box) { return box.X2 + 2 <= kColumns && box.Y2 <= kRows - 1; }

void DrawShadow(Screen& screen, const Box& box) {
  for (int y = box.Y1 + 1; y <= box.Y2; ++y)
    for (int x = box.X2 + 1; x <= box.X2 + 2; ++x) CellAt(screen, x, y).Attr = kShadowAttr;
  for (int x = box.X1 + 2; x <= box.X2 + 2; ++x) CellAt(screen, x, box.Y2 + 1).Attr = kShadowAttr;
}

// Steps of the exploding effect: a step grows the window by about one row
// and three columns on each side.
int ExplodeSteps(const Box& box) { return std::max(1, std::max((box.Y2 - box.Y1) / 2, (box.X2 - box.X1) / 6)); }

// Draws the window's box at step k of n, grown from its centre.
void DrawExplodeStep(Screen& screen, const Window& window, int k, int n) {
  const Box& full = window.Box;
  const int cx = (full.X1 + full.X2) / 2;
  const int cy = (full.Y1 + full.Y2) / 2;
  const Box step{cx - (cx - full.X1) * k / n, cy - (cy - full.Y1) * k / n, cx + (full.X2 - cx) * k / n,
                 cy + (full.Y2 - cy) * k / n};
  DrawBox(screen, step, window.Style);
}

void RestoreSavedCells(Screen& screen, const Window& window) {
  std::size_t i = 0;
  for (int y = window.SavedArea.Y1; y <= window.SavedArea.Y2; ++y)
    for (int x = window.SavedArea.X1; x <= window.SavedArea.X2; ++x) CellAt(screen, x, y) = window.Saved[i++];
}

// Makes the box the current window.
void SetCurrentWindow(Screen& screen, const Box& box) {
  screen.Wx1 = box.X1;
  screen.Wy1 = box.Y1;
  screen.Wx2 = box.X2;
  screen.Wy2 = box.Y2;
}

void EffectStep(Screen& screen) {
  screen.Backend->Delay(kExplodeDelay);
  Refresh(screen, true);
}

}  // namespace

Screen::~Screen() {
  while (!Stack.empty()) FreeWindow(*this, Stack.back());
}

void InitScreen(Screen& screen, Backend& backend, dos::MemoryPool& pool) {
  screen.Backend = &backend;
  screen.Pool = &pool;
  screen.TextAttr = backend.StartAttribute();
  for (auto& row : screen.Cells) row.fill(Cell{kBlank, screen.TextAttr});
  SetCurrentWindow(screen, Box{});
  screen.CursorX = 1;
  screen.CursorY = 1;
}

void ClearWindow(Screen& screen) {
  const uint8_t fill = screen.FillOnce >= 0 ? static_cast<uint8_t>(screen.FillOnce) : kBlank;
  screen.FillOnce = -1;
  FillRectangle(screen, screen.Wx1, screen.Wy1, screen.Wx2, screen.Wy2, fill, screen.TextAttr);
  screen.CursorX = screen.Wx1;
  screen.CursorY = screen.Wy1;
}

void SetFillCharOnce(Screen& screen, uint8_t ch) { screen.FillOnce = ch; }

void ClearToEndOfRow(Screen& screen) {
  FillRectangle(screen, screen.CursorX, screen.CursorY, screen.Wx2, screen.CursorY, kBlank, screen.TextAttr);
}

void GotoXY(Screen& screen, int x, int y) {
  const int screenX = screen.Wx1 + x - 1;
  const int screenY = screen.Wy1 + y - 1;
  // A position outside the window is ignored, as the DOS toolkit does.
  if (x < 1 || y < 1 || screenX > screen.Wx2 || screenY > screen.Wy2) return;
  screen.CursorX = screenX;
  screen.CursorY = screenY;
}

void HideCursor(Screen& screen) { screen.CursorVisible = false; }
void NormalCursor(Screen& screen) { screen.CursorVisible = true; }
void SetTextAttr(Screen& screen, uint8_t attr) { screen.TextAttr = attr; }

void WriteText(Screen& screen, std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    if (ch == '\r') {
      screen.CursorX = screen.Wx1;
    } else if (ch == '\n') {
      screen.CursorX = screen.Wx1;
      LineFeed(screen);
    } else if (ch == kBell) {
      // The bell makes no sound here.
    } else if (ch == kKeyBackspace) {
      if (screen.CursorX > screen.Wx1) --screen.CursorX;
    } else {
      PutCell(screen, screen.CursorX, screen.CursorY, ch, screen.TextAttr);
      // As on the DOS console, the last column's character takes the cursor
      // to the next row at once (scrolling at the bottom).
      if (screen.CursorX >= screen.Wx2) {
        screen.CursorX = screen.Wx1;
        LineFeed(screen);
      } else {
        ++screen.CursorX;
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

void Refresh(Screen& screen, bool force) {
  if (screen.Backend == nullptr) return;
  screen.Backend->Present(screen.Cells, screen.CursorVisible, screen.CursorX, screen.CursorY, force);
}

void SetShadows(Screen& screen, bool on) { screen.Shadows = on; }

Window* NewWindow(Screen& screen, const Box& box, const WindowStyle& style, std::string_view header) {
  if (screen.Pool == nullptr || box.X1 < 1 || box.Y1 < 1 || box.X2 > kColumns || box.Y2 > kRows || box.X1 > box.X2 ||
      box.Y1 > box.Y2)
    return nullptr;
  if (style.Frame && (box.X2 - box.X1 < 2 || box.Y2 - box.Y1 < 2)) return nullptr;
  void* place = dos::TryAllocate(*screen.Pool, sizeof(Window));
  if (place == nullptr) return nullptr;
  Window* window = new (place) Window;
  window->Box = box;
  window->Style = style;
  window->Header = std::string(header);
  // The saved area covers the window and the place of its shadow.
  window->SavedArea = Box{box.X1, box.Y1, std::min(box.X2 + 2, kColumns), std::min(box.Y2 + 1, kRows)};
  const Box& area = window->SavedArea;
  window->SavedCount = static_cast<std::size_t>(area.X2 - area.X1 + 1) * (area.Y2 - area.Y1 + 1);
  void* cells = dos::TryAllocate(*screen.Pool, window->SavedCount * sizeof(Cell));
  if (cells == nullptr) {
    window->~Window();
    dos::Deallocate(*screen.Pool, place, sizeof(Window));
    return nullptr;
  }
  window->Saved = new (cells) Cell[window->SavedCount];
  return window;
}

bool ShowWindow(Screen& screen, Window* window) {
  if (window == nullptr) return false;
  if (window->Shown) return true;
  std::size_t i = 0;
  for (int y = window->SavedArea.Y1; y <= window->SavedArea.Y2; ++y)
    for (int x = window->SavedArea.X1; x <= window->SavedArea.X2; ++x) window->Saved[i++] = CellAt(screen, x, y);
  window->SavedAttr = screen.TextAttr;
  window->SavedCursorX = screen.CursorX;
  window->SavedCursorY = screen.CursorY;
  window->SavedCursorVisible = screen.CursorVisible;
  window->SavedWindow = Box{screen.Wx1, screen.Wy1, screen.Wx2, screen.Wy2};

  const Box& box = window->Box;
  const WindowStyle& style = window->Style;
  if (style.Explode && screen.Backend != nullptr) {
    const int steps = ExplodeSteps(box);
    for (int k = 1; k < steps; ++k) {
      DrawExplodeStep(screen, *window, k, steps);
      EffectStep(screen);
    }
  }

  if (style.Frame) {
    if (style.Clear) {
      DrawBox(screen, box, style);
    } else {
      DrawFrame(screen, box, style.FrameAttr);
    }
    const int width = box.X2 - box.X1 + 1;
    const std::string_view header = std::string_view(window->Header).substr(0, static_cast<std::size_t>(width - 2));
    if (!header.empty())
      PutText(screen, box.X1 + (width - static_cast<int>(header.size())) / 2, box.Y1, header, style.HeaderAttr);
    SetCurrentWindow(screen, Box{box.X1 + 1, box.Y1 + 1, box.X2 - 1, box.Y2 - 1});
  } else {
    if (style.Clear) FillRectangle(screen, box.X1, box.Y1, box.X2, box.Y2, kBlank, style.Attr);
    SetCurrentWindow(screen, box);
  }
  if (screen.Shadows && FitsShadow(box)) DrawShadow(screen, box);

  screen.TextAttr = style.Attr;
  screen.CursorX = screen.Wx1;
  screen.CursorY = screen.Wy1;
  window->Shown = true;
  screen.Stack.push_back(window);
  if (style.Explode) Refresh(screen, true);
  return true;
}

void RemoveTopWindow(Screen& screen) {
  if (screen.Stack.empty()) return;
  Window* window = screen.Stack.back();
  screen.Stack.pop_back();
  if (window->Style.Explode && screen.Backend != nullptr) {
    const int steps = ExplodeSteps(window->Box);
    for (int k = steps - 1; k >= 1; --k) {
      RestoreSavedCells(screen, *window);
      DrawExplodeStep(screen, *window, k, steps);
      EffectStep(screen);
    }
  }
  RestoreSavedCells(screen, *window);
  screen.TextAttr = window->SavedAttr;
  screen.CursorX = window->SavedCursorX;
  screen.CursorY = window->SavedCursorY;
  screen.CursorVisible = window->SavedCursorVisible;
  SetCurrentWindow(screen, window->SavedWindow);
  window->Shown = false;
  if (window->Style.Explode) Refresh(screen, true);
}

void FreeWindow(Screen& screen, Window* window) {
  if (window == nullptr || screen.Pool == nullptr) return;
  // A window freed while still shown is dropped from the stack so that no
  // later removal reaches freed memory.
  std::erase(screen.Stack, window);
  dos::Deallocate(*screen.Pool, window->Saved, window->SavedCount * sizeof(Cell));
  window->~Window();
  dos::Deallocate(*screen.Pool, window, sizeof(Window));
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
  if (!screen.Stack.empty() && screen.Stack.back() == window) RemoveTopWindow(screen);
  FreeWindow(screen, window);
}

void PutText(Screen& screen, int x, int y, std::string_view text, uint8_t attr) {
  for (std::size_t k = 0; k < text.size(); ++k)
    PutCell(screen, x + static_cast<int>(k), y, static_cast<uint8_t>(text[k]), attr);
}

void WriteCentred(Screen& screen, std::string_view text, int row, uint8_t attr) {
  // L = 1 and R = the width, in the current window's own columns.
  const int width = screen.Wx2 - screen.Wx1 + 1;
  const int column = (1 + width - 1) / 2 - static_cast<int>(text.size()) / 2 + 1;
  PutText(screen, screen.Wx1 + column - 1, screen.Wy1 + row - 1, text, attr);
  Refresh(screen, false);
}

int ReadKey(Screen& screen) {
  if (screen.Backend == nullptr) return kKeyHangup;
  Refresh(screen, true);
  return screen.Backend->ReadKey();
}

void WaitKey(Screen& screen) { ReadKey(screen); }

bool AskYesNo(Screen& screen, std::string_view prompt, int row, int column, uint8_t attr, char defaultAnswer) {
  GotoXY(screen, column, row);
  const uint8_t before = screen.TextAttr;
  screen.TextAttr = attr;
  WriteText(screen, prompt);
  WriteText(screen, " [");
  WriteText(screen, std::string_view(&defaultAnswer, 1));
  WriteText(screen, "] ");
  screen.TextAttr = before;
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
  const std::size_t free = screen.Pool != nullptr ? screen.Pool->Free() : 0;
  PutText(screen, 66, 24, " Memory: " + std::to_string(free / 1024) + "k ", screen.TextAttr);
}

std::string FormatToday(const dos::Date& today) { return dos::MonthDayYear(today, dos::DateStyle::kSlashesZeroFilled); }

}  // namespace screen
