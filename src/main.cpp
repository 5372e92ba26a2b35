// Dorvane: reorders a WildCat! board's message conferences and renumbers
// every file that refers to them. "--undo" puts the board back as it was
// before the last run; other arguments are ignored.
#include <cstring>
#include <memory>

#include "conferences/run_state.h"
#include "dos/dos.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  // Declared first, so it is destroyed last: the terminal is put back after
  // everything else, on every way out of main.
  std::unique_ptr<screen::TerminalBackend> terminal = screen::OpenTerminal();
  if (terminal == nullptr) return 1;

  // The run's values are large (the board settings record, the pool's
  // bookkeeping): they live on the heap, not on the stack.
  try {
    auto state = std::make_unique<conferences::RunState>();
    state->programDirectory = dos::ProgramDirectory();
    for (int i = 1; i < argc; ++i) state->undoRequested = state->undoRequested || std::strcmp(argv[i], "--undo") == 0;
    screen::InitScreen(state->screen, *terminal, state->pool, state->dos);
    return shell::RunDorvane(*state);
  } catch (...) {
    // Nothing has been drawn yet when this can happen (no memory for the
    // run's values): end quietly with the terminal put back.
    return 1;
  }
}
