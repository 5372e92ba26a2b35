// A sweep board run with keys of the test's choosing (the fixture's Run
// always sends its own edit), on a disk with a given room and with or
// without hard links.
#pragma once

#include "reliability/reliability_fixture.h"

namespace reliability {

struct KeyedRun {
  std::deque<int> keys;
  bool undo = false;
  std::optional<int64_t> freeBytes;  // the room the run sees on the disk
  bool hardLinks = true;             // false: every link refused (EPERM)
};

// lastWords: receives what the run prints once its screen is gone.
inline RunResult RunWithKeys(SweepBoard& board, const KeyedRun& run, const Seam& fault = nullptr,
                             std::string* lastWords = nullptr) {
  RunResult result;
  const fs::path previous = fs::current_path();
  fs::current_path(board.root);
  {
    SweepBackend backend;
    conferences::RunState state;
    screen::InitScreen(state.screen, backend, state.pool, state.dos);
    backend.screen = &state.screen;
    backend.keys = run.keys;
    state.dos.freeBytes = run.freeBytes;
    state.undoRequested = run.undo;
    state.programDirectory = board.root.string() + "/";
    state.dos.fault = fault;
    if (!run.hardLinks)
      state.dos.fault = [fault](dos::IoCall kind, const std::string& hostPath) {
        const int answer = fault ? fault(kind, hostPath) : 0;
        return answer == 0 && kind == dos::IoCall::kLink ? EPERM : answer;
      };
    board.running = &state;
    result.exitCode = shell::RunDorvane(state);
    state.dos.fault = nullptr;
    for (int y = 1; y <= screen::kRows; ++y) result.lastScreen += screen::RowText(state.screen, y) + "\n";
    result.noticeScreens = backend.waits;
    result.completed = backend.waits.find("Process is complete!") != std::string::npos;
    if (lastWords != nullptr)
      for (const std::string& line : state.lastWords) *lastWords += line + "\n";
    board.running = nullptr;
  }
  fs::current_path(previous);
  return result;
}

// Conference 5 in front of 2, then conference 3 deleted (two rows down in
// the list's two columns) and 0 cleared: the conferences behind 3 move down,
// and the file of conference 2 takes the deleted conference's number.
inline std::deque<int> MoveOntoDeletedKeys() {
  using namespace screen;
  return {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeySpace, kKeyUp, kKeyUp, AltKey('I'),
          kKeyHome, kKeyDown, kKeyDown, AltKey('D'), kKeyHome, AltKey('C'), kKeyF10, ' ', ' ', ' '};
}

// The finishing of a cut run: Y to the offer, then keys for the windows.
inline const std::deque<int> kFinishKeys = {'Y', ' ', ' '};

}  // namespace reliability
