// A processing step, carried out by the executor as a run carries it out,
// as something a table of cases can hold.
#pragma once

#include <functional>
#include <string>

#include "shell/run_state.h"
#include "shell/executor.h"

namespace support {

inline std::function<void(shell::RunState&)> StepNamed(const std::string& name) {
  return [name](shell::RunState& state) { shell::CarryOutStep(state, name); };
}

}  // namespace support
