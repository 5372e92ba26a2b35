// A RunState wired to the scripted backend, run in a fresh temporary
// directory that is also the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "conferences/run_state.h"
#include "shell/scripted_backend.h"

namespace shelltest {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string UpperCopy(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// True when text stands somewhere on the screen, within one row.
inline bool ScreenContains(const screen::CellBuffer& cells, const std::string& text) {
  for (int y = 1; y <= screen::kRows; ++y) {
    if (RowText(cells, y).find(text) != std::string::npos) return true;
  }
  return false;
}

inline bool AnySnapshotContains(const ScriptedBackend& backend, const std::string& text) {
  for (const screen::CellBuffer& cells : backend.snapshots) {
    if (ScreenContains(cells, text)) return true;
  }
  return false;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorvane-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    state = std::make_unique<conferences::RunState>();
    screen::InitScreen(state->screen, backend, state->pool, state->dos);
    backend.screen = &state->screen;
    state->programDirectory = directory.string() + "/";
  }

  void TearDown() override {
    std::filesystem::current_path(previousDirectory);
    // A test may end with a window open, as a failing step leaves it.
    const std::vector<screen::Window*> leftOpen = state->screen.stack;
    for (screen::Window* window : leftOpen) screen::FreeWindow(state->screen, window);
    state.reset();
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory, ignored);
  }

  const screen::CellBuffer& Cells() const { return state->screen.cells; }

  std::filesystem::path directory;
  std::filesystem::path previousDirectory;
  ScriptedBackend backend;
  std::unique_ptr<conferences::RunState> state;
};

}  // namespace shelltest
