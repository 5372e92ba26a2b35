// A RunState on the headless screen, whose windows a step left open are
// closed when it goes.
#pragma once

#include "shell/run_state.h"
#include "support/run_parts.h"

namespace support {

using HeadlessRun = HeadlessOf<shell::RunState>;

}  // namespace support
