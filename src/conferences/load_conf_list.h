#pragma once
#include "conferences/run_state.h"
namespace conferences {
// Reads WildcatDir + CONFDESC.DAT into the ConfList, in file order.
void LoadConfList(RunState& state);
}  // namespace conferences
