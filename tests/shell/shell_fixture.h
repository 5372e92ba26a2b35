// A RunState wired to the scripted backend, run in a fresh temporary
// directory that is also the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/run_state.h"
#include "support/files.h"
#include "support/run_state_fixture.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace shelltest {

inline std::string UpperCopy(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// True when text stands somewhere on the screen, within one row.
inline bool ScreenContains(const screen::CellBuffer& cells, const std::string& text) {
  for (int y = 1; y <= screen::kRows; ++y) {
    if (support::RowText(cells, y).find(text) != std::string::npos) return true;
  }
  return false;
}

inline bool AnySnapshotContains(const support::ScriptedBackend& backend, const std::string& text) {
  for (const screen::CellBuffer& cells : backend.snapshots) {
    if (ScreenContains(cells, text)) return true;
  }
  return false;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { NewState(); }

  void TearDown() override {
    // A test may end with a window open, as a failing step leaves it.
    support::CloseLeftWindows(state->Screen);
    state.reset();
  }

  // A fresh RunState on the scripted backend, the program in the directory.
  void NewState() {
    state = std::make_unique<shell::RunState>();
    screen::InitScreen(state->Screen, backend, state->Pool);
    backend.screen = &state->Screen;
    state->ProgramDirectory = directory.string() + "/";
  }

  const screen::CellBuffer& Cells() const { return state->Screen.Cells; }

  support::TempDir temp{"dorvane-shell"};
  const std::filesystem::path directory{temp.path};
  support::CurrentDirectoryGuard inDirectory{directory};
  support::ScriptedBackend backend;
  std::unique_ptr<shell::RunState> state;
};

}  // namespace shelltest
