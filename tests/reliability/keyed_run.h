// A sweep board run with keys of the test's choosing (the fixture's Run
// always sends its own edit), on a disk with a given room and with or
// without hard links.
#pragma once

#include "reliability/reliability_fixture.h"

namespace reliability {

struct KeyedRun {
  std::deque<int> keys;
  bool undo = false;
  std::optional<int64_t> freeBytes = std::nullopt;  // the room the run sees on the disk
  bool hardLinks = true;             // false: every link refused (EPERM)
};

// lastWords: receives what the run prints once its screen is gone.
inline RunResult RunWithKeys(SweepBoard& board, const KeyedRun& run, const Seam& fault = nullptr,
                             std::string* lastWords = nullptr) {
  board.keys = run.keys;
  board.freeBytes = run.freeBytes;
  board.refuseLinks = !run.hardLinks;
  const bool undo = board.undo, restart = board.restart;
  board.undo = run.undo;
  board.restart = false;
  RunResult result = board.Run(fault);
  board.keys.reset();
  board.freeBytes.reset();
  board.refuseLinks = false;
  board.undo = undo;
  board.restart = restart;
  if (lastWords != nullptr) *lastWords += result.lastWords;
  return result;
}

// The sweeps' edit, with its deletion: a moved file takes the deleted
// conference's number.
inline std::deque<int> MoveOntoDeletedKeys() { return EditKeys(Deletion::kConference3); }

// The finishing of a cut run: Y to the offer, then keys for the windows.
inline const std::deque<int> kFinishKeys = {'Y', ' ', ' '};

}  // namespace reliability
