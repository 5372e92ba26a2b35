// Before the first board file is rewritten: every file that processing must
// open is there and can be opened as its step will open it. A missing one
// would otherwise stop the run halfway, with the board's files in two
// numberings.
#pragma once

#include "shell/run_state.h"

namespace shell {

// FatalError with the text the failing step would give, before any file
// has been written.
void CheckProcessingInputs(RunState& state);

}  // namespace shell
