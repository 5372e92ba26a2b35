// The clean-up of the windows a step leaves open when it ends by an error.
#pragma once

#include "screen/screen.h"

namespace support {

// Closes what a step left open when it ended by an exception (steps leave
// their windows for the top level's notice), the top one first.
inline void CloseLeftWindows(screen::Screen& screen) {
  while (!screen.Stack.empty()) screen::CloseStatusWindow(screen, screen.Stack.back());
}

}  // namespace support
