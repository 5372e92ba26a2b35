#include "shell/preflight.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include "conferences/conf_list.h"
#include "dos/required_file.h"
#include "dos/run/write_access.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "shell/steps.h"

namespace shell {

namespace {

// FatalError for a file whose write the check found refused; the refusal
// stands as the failed open for the report.
void RequireWritable(RunState& state, const std::string& dosPath, dos::WriteScope scope, const std::string& shownName) {
  const std::optional<dos::WriteRefusal> refusal = dos::RefusedForWriting(state.Dos, dosPath, scope);
  if (refusal) dos::FatalOpenError(shownName, {refusal->HostPath, refusal->Error});
}

// The message-base files a moved conference's files are renamed from, as
// the step names them.
constexpr std::array<std::array<const char*, 2>, 5> kMessageFiles = {
    {{"MSG", ".DAT"}, {"MSG", ".DIA"}, {"MSG", ".IX"}, {"origin.", ""}, {"MSG", ".CRC"}}};

// Each conference that takes a new number has its files renamed in their
// directory: the directory must take new names and every file there must
// open for writing. (The files of deleted and cleared conferences are
// deleted where they can be, and passed over where not.)
void CheckMessageBase(RunState& state) {
  std::set<std::string> directories;
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : state.Board.ConfList) {
    if (node.Deleted) continue;
    const uint16_t newNumber = counter++;
    if (node.Cleared || newNumber == node.Number) continue;
    const std::string prefix = node.MsgPath.Str();
    const std::string number = dos::PadLeft(dos::Decimal(node.Number), 3, '0');
    const std::string directory(dos::DirectoryPart(prefix));
    if (directories.insert(dos::UpperText(directory)).second) {
      if (const std::optional<dos::WriteRefusal> refusal = dos::RefusedForRenaming(state.Dos, directory))
        dos::FatalOpenError(directory.empty() ? prefix : directory, {refusal->HostPath, refusal->Error});
    }
    for (const auto& [before, after] : kMessageFiles) {
      const std::string path = prefix + before + number + after;
      RequireWritable(state, path, dos::WriteScope::kFile, path);
    }
  }
}

}  // namespace

void CheckProcessingInputs(RunState& state) {
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.Files(state)) {
      // Closed again at once: only whether it opens counts here.
      if (file.Required) dos::OpenRequired(state.Dos, file.Path, file.Mode, file.ShownName);
      if (!file.Touched) continue;
      // A file written anew takes its new copy's name, and one kept for the
      // undo gets a second name in DORVANE.UND: either way its directory
      // changes.
      const bool namesChange = !file.Temporary.empty() || state.Board.UndoFits;
      RequireWritable(state, file.Path, namesChange ? dos::WriteScope::kFileAndNames : dos::WriteScope::kFile,
                      file.ShownName);
      // An old backup or temporary file is removed, or written over.
      if (!file.Backup.empty()) RequireWritable(state, file.Backup, dos::WriteScope::kFile, file.Backup);
      if (!file.Temporary.empty()) RequireWritable(state, file.Temporary, dos::WriteScope::kFile, file.Temporary);
    }
  }
  CheckMessageBase(state);
  // The log is written last, after every board file: it must be there to
  // append to, or creatable, now.
  if (state.Settings.LogActions) {
    const std::string log = state.ProgramDirectory + "DORVANE.LOG";
    std::optional<dos::OpenFailure> refusal;
    if (dos::FileExists(state.Dos, log)) {
      dos::OpenResult opened = dos::OpenRecordFile(state.Dos, log);
      if (!opened) refusal = opened.Failure;
    } else {
      refusal = dos::CreateRefusal(state.Dos, log);
    }
    if (refusal) dos::FatalOpenError(log, *refusal);
  }
}

}  // namespace shell
