// A processing step, carried out by the executor as a run carries it out,
// as something a table of cases can hold.
#pragma once

#include <functional>
#include <string>

#include "conferences/run_state.h"
#include "shell/executor.h"

namespace support {

inline std::function<void(conferences::RunState&)> StepNamed(const std::string& name) {
  return [name](conferences::RunState& state) { shell::CarryOutStep(state, name); };
}

}  // namespace support
