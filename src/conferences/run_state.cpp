#include "conferences/run_state.h"

#include "dos/run_time_error.h"
#include "screen/windows.h"

namespace conferences {

screen::Window* ProcessingWindow(RunState& state, std::string_view header) {
  screen::Window* window = screen::StatusWindow(state.Screen, screen::kStatusBox, screen::kStatusStyle, header);
  if (window == nullptr && state.Processing) dos::RaiseRunTimeError(dos::kHeapOverflow);
  return window;
}

}  // namespace conferences
