// The progress texts of the board updaters: the window's interior cleared,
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

}  // namespace board
