// The parts of a run that the steps below the shell take, and a run of
// either kind on the headless screen.
#pragma once

#include <string>

#include "conferences/board_conferences.h"
#include "config/settings.h"
#include "dos/dos.h"
#include "dos/host/memory_pool.h"
#include "headless_screen/headless.h"
#include "screen/pick_list.h"
#include "screen/screen.h"
#include "support/left_windows.h"

namespace support {

// Named as the shell's RunState names them, so a fixture serves both.
struct RunParts {
  dos::Dos Dos;
  dos::MemoryPool Pool;
  screen::Screen Screen;
  screen::PickKeyTable PickKeys = screen::DefaultPickKeys();
  std::string ProgramDirectory;
  config::Settings Settings;
  conferences::BoardConferences Board{&Pool};
  bool Processing = false;
};

// A run's state as the steps find it, its screen on the headless backend;
// files are written without syncing. The windows a step left open are
// closed when it goes.
template <typename State>
struct HeadlessOf {
  screen::HeadlessBackend backend;
  State state;

  HeadlessOf() {
    screen::InitScreen(state.Screen, backend, state.Pool);
    state.Dos.Durable = false;
  }
  ~HeadlessOf() { CloseLeftWindows(state.Screen); }
  HeadlessOf(const HeadlessOf&) = delete;
  HeadlessOf& operator=(const HeadlessOf&) = delete;
};

using HeadlessParts = HeadlessOf<RunParts>;

}  // namespace support
