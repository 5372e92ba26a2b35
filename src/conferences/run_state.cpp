#include "conferences/run_state.h"

#include "screen/windows.h"

namespace conferences {

screen::Window* ProcessingWindow(RunState& state, std::string_view header) {
  return screen::StepStatusWindow(state.Screen, header, state.Processing);
}

}  // namespace conferences
