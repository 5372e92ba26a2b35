// The processing steps as one table, in their fixed order: what each runs,
// what it is called, and the files it opens, replaces or creates. The run,
// the check before processing and the journal all walk this table.
#pragma once

#include <string>
#include <vector>

#include "board/message_plan.h"
#include "conferences/run_state.h"
#include "dos/required_file.h"

namespace shell {

using dos::OpenMode;

// One file a step opens. Paths are DOS paths spelt as the step spells them.
struct StepFile {
  std::string path;
  std::string shownName;  // in its "Error opening: " text
  OpenMode mode = OpenMode::kRecord;
  bool required = false;  // checked before processing begins
  bool touched = true;    // replaced or rewritten (a list file is only read)
  std::string backup;     // the old file's name afterwards; empty: none
  std::string temporary;  // the new file while it is written; empty: none
};

struct Step {
  const char* name;   // the function's name, the unit the journal records
  const char* shown;  // what the window that offers finishing a cut run names
  // plan: the message-base moves worked out when the run began; none:
  // worked out as the step starts.
  void (*run)(conferences::RunState& state, const board::MessagePlan* plan);
  std::vector<StepFile> (*files)(conferences::RunState& state);
};

const std::vector<Step>& ProcessingSteps();

// The step that moves the message-base files by a plan.
inline constexpr const char* kMessageBaseStep = "UpdateMessageBase";

// Position of the step of that name in the table; the table's size if none.
std::size_t StepIndex(const std::string& name);

}  // namespace shell
