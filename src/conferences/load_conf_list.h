#pragma once
#include "conferences/run_state.h"
namespace conferences {
// Reads WildcatDir + CONFDESC.DAT into the ConfList, in file order.
void LoadConfList(RunState& state);
// Refuses, with an error window, a list that cannot be renumbered safely:
// more than 1000 conferences, or stored numbers that are not exactly the
// record positions. False: the run must end before the editor.
bool ConfListUsable(RunState& state);
}  // namespace conferences
