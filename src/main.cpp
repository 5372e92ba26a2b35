// Dorvane: reorders a WildCat! board's message conferences and renumbers
// every file that refers to them.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/host/memory_pool.h"
#include "dos/run_time_error.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "shell/config_location.h"
#include "shell/options.h"
#include "shell/run.h"
#include "shell/run_state.h"

namespace {

// What the exception being handled says of itself.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const dos::Error& error) {
    return dos::Describe(error);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

// The run on the terminal; the terminal is given back before this returns.
// internalError: set when the run ended before its own top level could
// report how (no memory for the run's values).
int RunOnTerminal(const shell::Options& options, std::vector<std::string>& lastWords, std::string& internalError) {
  std::unique_ptr<screen::TerminalBackend> terminal = screen::OpenTerminal();
  if (terminal == nullptr) {
    // The run would have stopped at the configuration too: say so now.
    const dos::Dos dos;
    if (!options.ConfigFile.empty() && !dos::FileExists(dos, options.ConfigFile))
      std::cerr << "Dorvane: the configuration file " << dos::AbsoluteHostPath(options.ConfigFile)
                << " given with -c is not there either.\n";
    return 1;
  }

  // The run's values are large (the board settings record, the pool's
  // bookkeeping): they live on the heap, not on the stack.
  try {
    auto state = std::make_unique<shell::RunState>();
    const shell::ConfigLocation location =
        shell::LocateConfiguration(state->Dos, options.ConfigFile, dos::ProgramDirectory(),
                                   shell::XdgConfigDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    state->ProgramDirectory = location.Directory;
    state->ConfigFile = location.File;
    state->ConfigSearched = location.Searched;
    state->ConfigGiven = !options.ConfigFile.empty();
    state->UndoRequested = options.Undo;
    screen::InitScreen(state->Screen, *terminal, state->Pool);
    const int exitCode = shell::RunDorvane(*state);
    lastWords = std::move(state->LastWords);
    return exitCode;
  } catch (...) {
    // Nothing has been drawn yet when this can happen: the error is told
    // once the terminal is put back.
    internalError = CurrentErrorText();
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::Options options = shell::ParseOptions(arguments);
  if (!options.Error.empty()) {
    std::cerr << options.Error << '\n';
    return 2;
  }
  if (options.Help) {
    std::cout << shell::UsageText();
    return 0;
  }
  if (options.Version) {
    std::cout << shell::kVersionLine << '\n';
    return 0;
  }

  dos::ReserveWorkingMemory();
  std::vector<std::string> lastWords;
  std::string internalError;
  const int exitCode = RunOnTerminal(options, lastWords, internalError);
  if (!internalError.empty()) std::cerr << "Dorvane: internal error: " << internalError << '\n';
  // On the shell's own screen, as plain text, once the terminal is back.
  for (const std::string& line : lastWords) std::cout << line << '\n';
  std::cout << std::flush;
  return exitCode;
}
