// A RunState on the headless screen, and the clean-up of the windows a step
// leaves open when it ends by an error.
#pragma once

#include "conferences/run_state.h"
#include "screen/headless.h"
#include "screen/screen.h"

namespace support {

// Closes what a step left open when it ended by an exception (steps leave
// their windows for the top level's notice), the top one first.
inline void CloseLeftWindows(screen::Screen& screen) {
  while (!screen.stack.empty()) screen::CloseStatusWindow(screen, screen.stack.back());
}

// The RunState as the steps find it, its screen on the headless backend;
// files are written without syncing.
struct HeadlessRun {
  screen::HeadlessBackend backend;
  conferences::RunState state;

  HeadlessRun() {
    screen::InitScreen(state.screen, backend, state.pool);
    state.dos.durable = false;
  }
  ~HeadlessRun() { CloseLeftWindows(state.screen); }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;
};

}  // namespace support
