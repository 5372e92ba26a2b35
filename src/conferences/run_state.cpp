#include "conferences/run_state.h"

#include "dos/run_time_error.h"

namespace conferences {

screen::Window* ProcessingWindow(RunState& state, std::string_view header) {
  screen::Window* window = screen::StatusWindow(state.screen, 22, 9, 58, 15, 0x1F, 0x1F, 0x2F, header);
  if (window == nullptr && state.processing) dos::RaiseRunTimeError(dos::kHeapOverflow);
  return window;
}

}  // namespace conferences
