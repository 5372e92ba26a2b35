#pragma once
#include "conferences/run_state.h"
namespace conferences {
// Reads MAKEWILD.DAT's first record, sets ConfCount and InitialConfCount,
// reads NODEINFO.DAT's first record, and refuses deletions when the user
// file's drive lacks room.
void CheckDeletionSpace(RunState& state);
}  // namespace conferences
