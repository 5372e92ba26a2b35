#include "screen/windows.h"

#include "dos/run_time_error.h"

namespace screen {

void ShowStatusLine(Screen& screen, std::string_view text) {
  ClearWindow(screen);
  WriteCentred(screen, text, 3, kStatusText);
  Refresh(screen);
}

Window* StepStatusWindow(Screen& screen, std::string_view header, bool processing) {
  Window* window = StatusWindow(screen, kStatusBox, kStatusStyle, header);
  if (window == nullptr && processing) dos::RaiseRunTimeError(dos::kHeapOverflow);
  return window;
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
