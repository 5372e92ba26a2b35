#include "shell/preflight.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include "conferences/conf_list.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "dos/run/write_access.h"
#include "shell/steps.h"

namespace shell {

namespace {

// FatalError for a file whose write the check found refused; the refusal
// stands as the failed open for the report.
void RequireWritable(conferences::RunState& state, const std::string& dosPath, dos::WriteScope scope,
                     const std::string& shownName) {
  const std::optional<dos::WriteRefusal> refusal = dos::RefusedForWriting(state.dos, dosPath, scope);
  if (refusal) dos::FatalOpenError(shownName, {refusal->hostPath, refusal->error});
}

// The message-base files a moved conference's files are renamed from, as
// the step names them.
constexpr std::array<std::array<const char*, 2>, 5> kMessageFiles = {{
    {"MSG", ".DAT"}, {"MSG", ".DIA"}, {"MSG", ".IX"}, {"origin.", ""}, {"MSG", ".CRC"}}};

// Each conference that takes a new number has its files renamed in their
// directory: the directory must take new names and every file there must
// open for writing. (The files of deleted and cleared conferences are
// deleted where they can be, and passed over where not.)
void CheckMessageBase(conferences::RunState& state) {
  std::set<std::string> directories;
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : state.confList) {
    if (node.Deleted) continue;
    const uint16_t newNumber = counter++;
    if (node.Cleared || newNumber == node.Number) continue;
    const std::string prefix = node.MsgPath.Str();
    const std::string number = dos::PadLeft(dos::Decimal(node.Number), 3, '0');
    const std::string directory(dos::DirectoryPart(prefix));
    if (directories.insert(dos::UpperText(directory)).second) {
      if (const std::optional<dos::WriteRefusal> refusal = dos::RefusedForRenaming(state.dos, directory))
        dos::FatalOpenError(directory.empty() ? prefix : directory, {refusal->hostPath, refusal->error});
    }
    for (const auto& [before, after] : kMessageFiles) {
      const std::string path = prefix + before + number + after;
      RequireWritable(state, path, dos::WriteScope::kFile, path);
    }
  }
}

}  // namespace

void CheckProcessingInputs(conferences::RunState& state) {
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.files(state)) {
      // Closed again at once: only whether it opens counts here.
      if (file.required) dos::OpenRequired(state.dos, file.path, file.mode, file.shownName);
      if (!file.touched) continue;
      // A file written anew takes its new copy's name, and one kept for the
      // undo gets a second name in DORVANE.UND: either way its directory
      // changes.
      const bool namesChange = !file.temporary.empty() || state.UndoFits;
      RequireWritable(state, file.path, namesChange ? dos::WriteScope::kFileAndNames : dos::WriteScope::kFile,
                      file.shownName);
      // An old backup or temporary file is removed, or written over.
      if (!file.backup.empty()) RequireWritable(state, file.backup, dos::WriteScope::kFile, file.backup);
      if (!file.temporary.empty()) RequireWritable(state, file.temporary, dos::WriteScope::kFile, file.temporary);
    }
  }
  CheckMessageBase(state);
  // The log is written last, after every board file: it must be there to
  // append to, or creatable, now.
  if (state.settings.LogActions) {
    const std::string log = state.programDirectory + "DORVANE.LOG";
    std::optional<dos::OpenFailure> refusal;
    if (dos::FileExists(state.dos, log)) {
      dos::OpenResult opened = dos::OpenRecordFile(state.dos, log);
      if (!opened) refusal = opened.failure;
    } else {
      refusal = dos::CreateRefusal(state.dos, log);
    }
    if (refusal) dos::FatalOpenError(log, *refusal);
  }
}

}  // namespace shell
