// The board-data updaters, in the order the run calls them.
#pragma once

#include "conferences/run_state.h"

namespace board {

void UpdateConfDesc(conferences::RunState& state);
void UpdateMakeWild(conferences::RunState& state);
void UpdateNodeInfo(conferences::RunState& state);
void UpdateSecLevels(conferences::RunState& state);
void UpdateAllUsers(conferences::RunState& state);
void UpdateMessageBase(conferences::RunState& state);

}  // namespace board
