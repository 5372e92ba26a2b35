// The one executor of the processing steps: for each file of a step it
// does the open, the temporary or replacement file, the call of the step's
// transform, the flushes, the pre-image or the backup, and the swap. It
// alone looks at the run's mode: a run with no journal, a fresh journalled
// run, the finishing of a cut run, and a run without undo data (no room
// for it, or no hard links).
#pragma once

#include "board/message_moves.h"
#include "board/message_plan.h"
#include "shell/run_state.h"
#include "shell/steps.h"

namespace shell {

// Carries out one step of the table. plan: the message-base moves worked
// out when the run began; none: worked out as the step starts.
void CarryOutStep(RunState& state, const Step& step, const board::MessagePlan* plan = nullptr);
// How the message-base step's moves go in the run under way: files of
// deleted conferences set aside while undo data is kept, and each move
// checked by its inode when a cut run is finished.
board::MoveMode MoveModeOf(const RunState& state);

}  // namespace shell
