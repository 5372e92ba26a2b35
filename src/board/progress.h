// The progress texts of the board updaters: the window's interior cleared,
// then two centred lines on interior rows 2 and 4 in 0x1F.
#pragma once

#include <string_view>

#include "screen/screen.h"

namespace board {

inline void ShowProgress(screen::Screen& screen, std::string_view what, std::string_view which) {
  screen::ClearWindow(screen);
  screen::WriteCentred(screen, what, 2, 0x1F);
  screen::WriteCentred(screen, which, 4, 0x1F);  // offers the frame to the backend
}

}  // namespace board
