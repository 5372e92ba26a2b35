// A processing step, carried out by the executor as a run carries it out,
// found by its name in the step table, as something a table of cases can
// hold.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "shell/executor.h"
#include "shell/run_state.h"
#include "shell/steps.h"

namespace support {

// A name not in the table is a fault of the test, not a step done.
inline void CarryOutStepNamed(shell::RunState& state, const std::string& name) {
  const std::size_t index = shell::StepIndex(name);
  if (index >= shell::ProcessingSteps().size()) throw std::invalid_argument("no step named " + name);
  shell::CarryOutStep(state, shell::ProcessingSteps()[index]);
}

inline std::function<void(shell::RunState&)> StepNamed(const std::string& name) {
  return [name](shell::RunState& state) { CarryOutStepNamed(state, name); };
}

}  // namespace support
