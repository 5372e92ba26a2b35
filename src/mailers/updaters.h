// The mail-program updaters, in the order the run calls them.
#pragma once

#include "conferences/run_state.h"

namespace mailers {

void UpdateTomcatFile(conferences::RunState& state);
// AREAS.BBS, the AREASFILE list, WM.CFG and GOMAIL.DAT in one window.
void UpdateMailerFiles(conferences::RunState& state);
void UpdateTnetFiles(conferences::RunState& state);

}  // namespace mailers
