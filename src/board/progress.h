// The progress texts of the board files' transforms: the window's interior cleared,
// then two centred lines on interior rows 2 and 4 in the status text.
#pragma once

#include <string_view>

#include "screen/windows.h"

namespace board {

inline void ShowProgress(screen::Screen& screen, std::string_view what, std::string_view which) {
  screen::ClearWindow(screen);
  screen::WriteCentred(screen, what, 2, screen::kStatusText);
  screen::WriteCentred(screen, which, 4, screen::kStatusText);  // offers the frame to the backend
}

// ShowProgress for one item after another under the same heading (a user
// at a time): after the first, only the item's row is cleared and written
// again. The cells, the cursor and the frames offered to the backend are
// ShowProgress's each time, provided nothing else draws in the window
// between two items; a change of window or attribute starts afresh.
struct ItemProgress {
  std::string_view What;
  bool Shown = false;
  int Wx1 = 0, Wy1 = 0, Wx2 = 0, Wy2 = 0;  // the window the heading stands in
  uint8_t Attr = 0;

  void Show(screen::Screen& screen, std::string_view which) {
    if (!Shown || screen.Wx1 != Wx1 || screen.Wy1 != Wy1 || screen.Wx2 != Wx2 || screen.Wy2 != Wy2 ||
        screen.TextAttr != Attr || screen.FillOnce >= 0 || screen.Wy2 - screen.Wy1 < 3) {
      ShowProgress(screen, What, which);
      Shown = true;
      Wx1 = screen.Wx1, Wy1 = screen.Wy1, Wx2 = screen.Wx2, Wy2 = screen.Wy2;
      Attr = screen.TextAttr;
      return;
    }
    // ClearWindow's cells on row 4, the cursor where it leaves it, and
    // the frame the heading's line offers.
    screen::GotoXY(screen, 1, 4);
    screen::ClearToEndOfRow(screen);
    screen::GotoXY(screen, 1, 1);
    screen::Refresh(screen, false);
    screen::WriteCentred(screen, which, 4, screen::kStatusText);
  }
};

}  // namespace board
