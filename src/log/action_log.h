#pragma once

#include "conferences/run_state.h"

namespace actionlog {

// Appends this run's block to DORVANE.LOG beside the program file.
void WriteActionLog(conferences::RunState& state);

}  // namespace actionlog
