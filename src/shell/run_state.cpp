/*
 * Opens a step's status window, with state.Processing deciding how a failure counts.
 */
#include "shell/run_state.h"

#include "screen/windows.h"

namespace shell {

screen::Window* ProcessingWindow(RunState& state, std::string_view header) {
  return screen::StepStatusWindow(state.Screen, header, state.Processing);
}

}  // namespace shell
