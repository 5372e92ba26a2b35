#include "screen/windows.h"

namespace screen {

void ShowStatusLine(Screen& screen, std::string_view text) {
  ClearWindow(screen);
  WriteCentred(screen, text, 3, kStatusText);
  Refresh(screen);
}

void ShowErrorNotice(Screen& screen, const Box& box, std::initializer_list<std::string_view> lines, uint8_t lineAttr) {
  Window* window = StatusWindow(screen, box, kErrorStyle, kErrorHeader);
  if (window == nullptr) return;
  int row = 2;
  for (const std::string_view line : lines) WriteCentred(screen, line, row++, lineAttr);
  WriteCentred(screen, kPressAnyKeyToContinue, row + 1, kErrorBright);
  WaitKey(screen);
  CloseStatusWindow(screen, window);
}

}  // namespace screen
