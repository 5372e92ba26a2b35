#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conferences/run_state.h"

namespace actionlog {

// Appends this run's block, dated date, to DORVANE.LOG beside the program
// file.
void WriteActionLog(conferences::RunState& state, const dos::Date& date);

// DORVANE.LOG as a run found it: whether it was there, its size and its
// last bytes (the part a new block may cut at an end-of-file mark).
struct LogState {
  bool Existed = false;
  uint64_t Size = 0;
  std::string Tail;
};
LogState ReadLogState(conferences::RunState& state);
// The host path of DORVANE.LOG: beside the DORVANE.CFG that was read.
std::string LogPath(const conferences::RunState& state);
// Puts the log back as it was found, so a block that a cut run left half
// written is written again from its start.
void RestoreLogState(conferences::RunState& state, const LogState& log);

// Appends a block of the lines after the usual heading dated date (the undo's).
void WriteLogBlock(conferences::RunState& state, const dos::Date& date, const std::vector<std::string>& lines);

}  // namespace actionlog
