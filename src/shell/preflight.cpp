#include "shell/preflight.h"

#include <string>

#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "shell/steps.h"

namespace shell {

void CheckProcessingInputs(conferences::RunState& state) {
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.files(state)) {
      // Closed again at once: only whether it opens counts here.
      if (file.required) dos::OpenRequired(state.dos, file.path, file.mode, file.shownName);
    }
  }
  // The log is written last, after every board file: it must be there to
  // append to, or creatable, now.
  if (state.settings.LogActions) {
    const std::string log = state.programDirectory + "DORVANE.LOG";
    const bool usable = dos::FileExists(state.dos, log) ? dos::OpenRecordFile(state.dos, log).has_value()
                                                        : dos::CanCreateFile(state.dos, log);
    if (!usable) dos::FatalOpenError(log);
  }
}

}  // namespace shell
