// The board tests' sample board with the shell's RunState, for steps carried
// out as a run carries them out.
#pragma once

#include "board/board_fixture.h"
#include "shell/run_state.h"
#include "support/steps.h"

namespace board_test {

using RunBoard = BoardOn<shell::RunState>;

}  // namespace board_test
