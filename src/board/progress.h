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
  std::string_view what;
  bool shown = false;
  int wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;  // the window the heading stands in
  uint8_t attr = 0;

  void Show(screen::Screen& screen, std::string_view which) {
    if (!shown || screen.wx1 != wx1 || screen.wy1 != wy1 || screen.wx2 != wx2 || screen.wy2 != wy2 ||
        screen.textAttr != attr || screen.fillOnce >= 0 || screen.wy2 - screen.wy1 < 3) {
      ShowProgress(screen, what, which);
      shown = true;
      wx1 = screen.wx1, wy1 = screen.wy1, wx2 = screen.wx2, wy2 = screen.wy2;
      attr = screen.textAttr;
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
