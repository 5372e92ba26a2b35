#include "shell/preflight.h"

#include <optional>
#include <string>

#include "dos/run_time_error.h"
#include "shell/steps.h"

namespace shell {

void CheckProcessingInputs(conferences::RunState& state) {
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.files(state)) {
      if (!file.required) continue;
      std::optional<dos::File> opened = file.mode == OpenMode::kRecord ? dos::OpenRecordFile(state.dos, file.path)
                                                                       : dos::OpenForReading(state.dos, file.path);
      if (!opened) dos::FatalError("Error opening: " + file.shownName);
    }
  }
  // The log is written last, after every board file: it must be there to
  // append to, or creatable, now.
  if (state.settings.LogActions) {
    const std::string log = state.programDirectory + "DORVANE.LOG";
    const bool usable = dos::FileExists(state.dos, log) ? dos::OpenRecordFile(state.dos, log).has_value()
                                                        : dos::CanCreateFile(state.dos, log);
    if (!usable) dos::FatalError("Error opening: " + log);
  }
}

}  // namespace shell
