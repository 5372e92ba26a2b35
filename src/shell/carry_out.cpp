#include "shell/carry_out.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <algorithm>

#include "board/disk_directories.h"
#include "dos/host_files.h"
#include "dos/run/keep.h"
#include "dos/text_rules.h"
#include "log/action_log.h"
#include "shell/executor.h"
#include "shell/journal_board.h"
#include "shell/steps.h"
#include "shell/undo_data.h"

namespace shell {

namespace {

// Every name the steps may replace, create or delete, each once.
std::vector<JournalFile> FilesOfSteps(RunState& state) {
  std::vector<JournalFile> files;
  std::set<std::string> seen;
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.Files(state)) {
      if (!file.Touched) continue;
      auto add = [&](const std::string& dosPath, bool primary) {
        if (dosPath.empty()) return;
        std::string host = dos::ResolvePath(state.Dos, dosPath);
        if (host.empty() || !seen.insert(host).second) return;
        files.push_back({step.Name, dosPath, host, dos::IdentityOf(host), primary});
      };
      add(file.Path, true);
      add(file.Backup, false);
      add(file.Temporary, false);
    }
  }
  return files;
}

// What a step left under each name it touches, recorded before it is
// marked done, so that the undo can tell what the board changed since.
void RecordLeft(RunState& state, RunJournal& journal, const std::string& path, const Step& step) {
  std::map<std::string, dos::Identity> left;
  for (const JournalFile& file : journal.Files)
    if (file.Step == step.Name) left[file.HostPath] = dos::IdentityOf(file.HostPath);
  if (step.MessageBase)
    for (const board::MessageMove& move : journal.Messages.Moves)
      if (board::IsSetAside(move)) left[move.To] = dos::IdentityOf(move.To);
  if (left.empty()) return;
  AppendJournal(state.Dos, path, LeftLines(left));
  for (auto& [hostPath, identity] : left) journal.Left[hostPath] = identity;
}

// A second name for every original in the DORVANE.UND beside it, on disk
// before any step replaces one. Where the file system keeps no second
// names the run goes on without undo data, as one without room for them.
void KeepOriginals(RunState& state, RunJournal& journal, const std::string& path) {
  if (!journal.UndoKept) return;
  std::set<std::string> directories;
  for (const JournalFile& file : journal.Files) {
    if (!file.Identity.Exists || !(dos::IdentityOf(file.HostPath) == file.Identity)) continue;
    if (!dos::KeepLink(state.Dos, file.HostPath)) {
      AppendJournal(state.Dos, path, UndoKeptLine(false));
      journal.UndoKept = false;
      state.Dos.Run->KeepForUndo = false;
      RemoveKeptData(state, KeptEntriesOf(journal));
      return;
    }
    directories.insert(dos::KeepDirectoryOf(file.HostPath));
    directories.insert(dos::host::DirectoryOf(file.HostPath));
  }
  FlushDirectories(state, directories);
}

// The first step not done (the table's size when all are); the units before
// the steps count as the first step.
std::size_t CurrentStep(const RunJournal& journal) {
  const std::vector<Step>& steps = ProcessingSteps();
  std::size_t current = 0;
  if (!Done(journal, kKeepUnit)) return current;
  while (current < steps.size() && Done(journal, steps[current].Name)) ++current;
  return current;
}

}  // namespace

std::string JournalOf(RunState& state) { return JournalPath(state.Dos, state.Settings.WildcatDir); }

bool Done(const RunJournal& journal, const std::string& unit) { return journal.Done.count(unit) != 0; }

void MarkDone(RunState& state, RunJournal& journal, const std::string& path, const std::string& unit,
              const UnitDone& unitDone) {
  AppendJournal(state.Dos, path, DoneLine(unit));
  journal.Done.insert(unit);
  if (unitDone) unitDone(unit);
}

bool SameFile(const dos::Identity& a, const dos::Identity& b) {
  return a.Exists && b.Exists && a.Inode == b.Inode && a.Device == b.Device;
}

// The steps see from here on what the run found of each file.
void StartRecord(RunState& state, const RunJournal& journal) {
  auto record = std::make_shared<dos::RunRecord>();
  for (const JournalFile& file : journal.Files) record->Originals.emplace(file.HostPath, file.Identity);
  record->KeepForUndo = journal.UndoKept;
  state.Dos.Run = record;
}

RunJournal MakeJournal(RunState& state, const std::optional<RunJournal>& earlier) {
  RunJournal journal;
  journal.Date = state.RunDate.value_or(dos::Today());
  journal.Drives = state.Dos.Drives;
  journal.Settings = state.Settings;
  journal.InitialConfCount = state.Board.InitialConfCount;
  journal.UndoKept = state.Board.UndoFits;
  for (const conferences::ConfNode& node : state.Board.ConfList)
    journal.Conferences.push_back({node.Number, node.Deleted, node.Cleared, node.Name.Str(), node.MsgPath.Str()});
  journal.Files = FilesOfSteps(state);
  journal.Messages = board::PlanMessageBase(state.Dos, state.Board.ConfList);
  if (state.Settings.LogActions) {
    journal.Log = actionlog::ReadLogState(state.Dos, state.ProgramDirectory);
  }
  journal.BoardDirectory = BoardDirectoryOf(state);
  journal.LogPath = LogPathOf(state);
  std::set<std::string> keep;
  for (const JournalFile& file : journal.Files) keep.insert(dos::KeepDirectoryOf(file.HostPath));
  // The moves of one directory follow each other: its name is made once
  // for each run of them, not for every move.
  std::optional<std::string_view> movesDirectory;
  for (const board::MessageMove& move : journal.Messages.Moves) {
    const std::string_view directory = dos::DirectoryPart(move.From, dos::kHostSeparator);
    if (directory == movesDirectory) continue;
    keep.insert(dos::KeepDirectoryOf(move.From));
    movesDirectory = directory;
  }
  journal.KeepDirectories.assign(keep.begin(), keep.end());
  // What the run before made of undo data goes once this journal is on
  // disk, and nothing else.
  if (earlier) journal.DropEntries = KeptEntriesOf(*earlier);
  for (const auto& [directory, names] : journal.DropEntries) journal.DropDirectories.push_back(directory);
  return journal;
}

void FlushDirectories(RunState& state, const std::set<std::string>& directories) {
  if (!state.Dos.Durable) return;
  for (const std::string& directory : directories)
    if (dos::IdentityOf(directory).Exists) dos::FlushHostDirectory(state.Dos, directory);
}

// Removes the undo data named, and only that; a directory that other
// entries keep is remembered for the window at the end.
void RemoveKeptData(RunState& state, const KeptEntries& named) {
  for (const std::string& kept : RemoveUndoData(state.Dos, named))
    if (std::find(state.ForeignUndoData.begin(), state.ForeignUndoData.end(), kept) == state.ForeignUndoData.end())
      state.ForeignUndoData.push_back(kept);
  std::set<std::string> parents;
  for (const auto& [directory, names] : named) {
    parents.insert(directory);
    parents.insert(dos::host::DirectoryOf(directory));
  }
  FlushDirectories(state, parents);
}

// Carries the run to its end from wherever the journal says it stopped.
void CarryOut(RunState& state, RunJournal& journal, const std::string& path, const UnitDone& unitDone) {
  if (!Done(journal, kDropUnit)) {
    RemoveKeptData(state, journal.DropEntries);
    MarkDone(state, journal, path, kDropUnit, unitDone);
  }
  if (!Done(journal, kKeepUnit)) {
    KeepOriginals(state, journal, path);
    MarkDone(state, journal, path, kKeepUnit, unitDone);
  }
  for (const Step& step : ProcessingSteps()) {
    if (Done(journal, step.Name)) continue;
    CarryOutStep(state, step, &journal.Messages);
    RecordLeft(state, journal, path, step);
    MarkDone(state, journal, path, step.Name, unitDone);
  }
  if (state.Settings.LogActions && !Done(journal, kLogUnit)) {
    actionlog::RestoreLogState(state.Dos, state.ProgramDirectory, journal.Log);
    actionlog::WriteActionLog(state.Dos, state.Screen, state.Processing, state.ProgramDirectory, state.Board.ConfList,
                              state.RunDate.value_or(dos::Today()));
    MarkDone(state, journal, path, kLogUnit, unitDone);
  }
  // A run that keeps no undo data leaves none of its working files.
  if (!journal.UndoKept) RemoveKeptData(state, KeptEntriesOf(journal));
  AppendJournal(state.Dos, path, "complete");
  journal.Complete = true;
  state.Dos.Run.reset();
}

// The run's state as the journal gives it, for finishing or undoing it.
void RestoreRun(RunState& state, const RunJournal& journal) {
  state.Settings = journal.Settings;
  state.Dos.Drives = journal.Drives;
  state.RunDate = journal.Date;
  state.Board.InitialConfCount = journal.InitialConfCount;
  state.Board.ConfList.clear();
  state.Board.DeletionsMade = false;
  for (const JournalConference& conf : journal.Conferences) {
    conferences::ConfNode node;
    node.Name.Assign(conf.Name);
    node.MsgPath.Assign(conf.MsgPath);
    node.Number = conf.Number;
    node.Deleted = conf.Deleted;
    node.Cleared = conf.Cleared;
    state.Board.DeletionsMade = state.Board.DeletionsMade || conf.Deleted;
    state.Board.ConfList.push_back(node);
  }
  state.Board.ChangesMade = true;
  ReadMakeWildRecord(state);
  StartRecord(state, journal);
  state.Dos.Run->Finishing = true;
}

// A file the run still has to touch that is not as the run left it: the
// board was used in between. The step under way may have replaced its own
// files already (a new file under the name, a new backup).
std::optional<std::string> ChangedFile(const RunJournal& journal) {
  const std::size_t current = CurrentStep(journal);
  const bool started = Done(journal, kKeepUnit);
  for (const JournalFile& file : journal.Files) {
    const std::size_t step = StepIndex(file.Step);
    if (step < current) continue;
    const dos::Identity now = dos::IdentityOf(file.HostPath);
    if (now == file.Identity) continue;
    // Without undo data the user file is rewritten where it is.
    if (started && step == current &&
        (!file.Primary || (now.Exists && !SameFile(now, file.Identity)) || !journal.UndoKept))
      continue;
    return file.DosPath;
  }
  if (!Done(journal, kMessageBaseStep)) {
    // Each file moved is under one of the names its moves give it.
    std::map<uint64_t, std::vector<const std::string*>> places;
    std::set<uint64_t> deleted;
    for (const board::MessageMove& move : journal.Messages.Moves) {
      // A deleted conference's file that is gone stays gone, as it may.
      if (move.Stage == board::MoveStage::kDeletion) deleted.insert(move.Inode);
      places[move.Inode].push_back(&move.From);
      places[move.Inode].push_back(&move.To);
    }
    for (const auto& [inode, names] : places) {
      if (deleted.count(inode) != 0) continue;
      bool found = false;
      for (const std::string* name : names) {
        const dos::Identity at = dos::IdentityOf(*name);
        found = found || (at.Exists && at.Inode == inode);
      }
      if (!found) return *names.front();
    }
  }
  return std::nullopt;
}

// What the window that offers finishing names as the place the run reached.
std::string Reached(const RunJournal& journal) {
  const std::size_t current = CurrentStep(journal);
  const std::vector<Step>& steps = ProcessingSteps();
  if (current < steps.size()) return steps[current].Shown;
  return journal.Settings.LogActions && !Done(journal, kLogUnit) ? "DORVANE.LOG" : "the end of processing";
}

}  // namespace shell
