// A screen on the headless backend with its own memory pool.
#pragma once

#include <string>

#include "dos/dos.h"
#include "dos/host/memory_pool.h"
#include "headless_screen/headless.h"
#include "screen/screen.h"

struct ScreenFixture {
  dos::Dos dos;
  dos::MemoryPool pool;
  screen::HeadlessBackend backend;
  screen::Screen screen;

  ScreenFixture() { screen::InitScreen(screen, backend, pool); }

  // The characters of a row from column x, count of them.
  std::string Text(int x, int y, int count) const { return screen::RowText(screen, y).substr(x - 1, count); }
};

// The cursor's column and row inside the current window, 1-based as GotoXY
// takes them.
inline int WhereX(const screen::Screen& screen) { return screen.CursorX - screen.Wx1 + 1; }
inline int WhereY(const screen::Screen& screen) { return screen.CursorY - screen.Wy1 + 1; }
