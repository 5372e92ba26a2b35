// A RunState on the headless screen, whose windows a step left open are
// closed when it goes.
#pragma once

#include "conferences/run_state.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "support/left_windows.h"

namespace support {

// The RunState as the steps find it, its screen on the headless backend;
// files are written without syncing.
struct HeadlessRun {
  screen::HeadlessBackend backend;
  conferences::RunState state;

  HeadlessRun() {
    screen::InitScreen(state.Screen, backend, state.Pool);
    state.Dos.Durable = false;
  }
  ~HeadlessRun() { CloseLeftWindows(state.Screen); }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;
};

}  // namespace support
