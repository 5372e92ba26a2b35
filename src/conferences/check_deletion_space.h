#pragma once
#include "conferences/run_state.h"
namespace conferences {
// Reads MAKEWILD.DAT's first record, sets ConfCount and InitialConfCount,
// reads NODEINFO.DAT's first record, refuses deletions when the user
// file's drive lacks room, and works out whether a run's undo data fit.
void CheckDeletionSpace(RunState& state);
// Works out again whether a run's undo data fit, as the disk is now.
void CheckUndoRoom(RunState& state);
}  // namespace conferences
