// Dorvane: reorders a WildCat! board's message conferences and renumbers
// every file that refers to them.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conferences/run_state.h"
#include "dos/dos.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "shell/config_location.h"
#include "shell/options.h"
#include "shell/run.h"

namespace {

// The run on the terminal; the terminal is given back before this returns.
int RunOnTerminal(const shell::Options& options, std::vector<std::string>& lastWords) {
  std::unique_ptr<screen::TerminalBackend> terminal = screen::OpenTerminal();
  if (terminal == nullptr) return 1;

  // The run's values are large (the board settings record, the pool's
  // bookkeeping): they live on the heap, not on the stack.
  try {
    auto state = std::make_unique<conferences::RunState>();
    const shell::ConfigLocation location =
        shell::LocateConfiguration(state->dos, options.configFile, dos::ProgramDirectory(),
                                   shell::XdgConfigDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    state->programDirectory = location.directory;
    state->configFile = location.file;
    state->configSearched = location.searched;
    state->undoRequested = options.undo;
    screen::InitScreen(state->screen, *terminal, state->pool, state->dos);
    const int exitCode = shell::RunDorvane(*state);
    lastWords = std::move(state->lastWords);
    return exitCode;
  } catch (...) {
    // Nothing has been drawn yet when this can happen (no memory for the
    // run's values): end quietly with the terminal put back.
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::Options options = shell::ParseOptions(arguments);
  if (!options.error.empty()) {
    std::cerr << options.error << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << shell::UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << shell::kVersionLine << '\n';
    return 0;
  }

  std::vector<std::string> lastWords;
  const int exitCode = RunOnTerminal(options, lastWords);
  // On the shell's own screen, as plain text, once the terminal is back.
  for (const std::string& line : lastWords) std::cout << line << '\n';
  std::cout << std::flush;
  return exitCode;
}
