#include "shell/carry_out.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <algorithm>

#include "board/disk_directories.h"
#include "dos/host_files.h"
#include "dos/run/keep.h"
#include "log/action_log.h"
#include "shell/executor.h"
#include "shell/journal_board.h"
#include "shell/steps.h"
#include "shell/undo_data.h"

namespace shell {

using conferences::RunState;

namespace {

// Every name the steps may replace, create or delete, each once.
std::vector<JournalFile> FilesOfSteps(RunState& state) {
  std::vector<JournalFile> files;
  std::set<std::string> seen;
  for (const Step& step : ProcessingSteps()) {
    for (const StepFile& file : step.files(state)) {
      if (!file.touched) continue;
      auto add = [&](const std::string& dosPath, bool primary) {
        if (dosPath.empty()) return;
        std::string host = dos::ResolvePath(state.dos, dosPath);
        if (host.empty() || !seen.insert(host).second) return;
        files.push_back({step.name, dosPath, host, dos::IdentityOf(host), primary});
      };
      add(file.path, true);
      add(file.backup, false);
      add(file.temporary, false);
    }
  }
  return files;
}

// What a step left under each name it touches, recorded before it is
// marked done, so that the undo can tell what the board changed since.
void RecordLeft(RunState& state, RunJournal& journal, const std::string& path, const Step& step) {
  std::map<std::string, dos::Identity> left;
  for (const JournalFile& file : journal.files)
    if (file.step == step.name) left[file.hostPath] = dos::IdentityOf(file.hostPath);
  if (step.messageBase)
    for (const board::MessageMove& move : journal.messages.moves)
      if (board::IsSetAside(move))
        left[move.to] = dos::IdentityOf(move.to);
  if (left.empty()) return;
  AppendJournal(state.dos, path, LeftLines(left));
  for (auto& [hostPath, identity] : left) journal.left[hostPath] = identity;
}

// A second name for every original in the DORVANE.UND beside it, on disk
// before any step replaces one. Where the file system keeps no second
// names the run goes on without undo data, as one without room for them.
void KeepOriginals(RunState& state, RunJournal& journal, const std::string& path) {
  if (!journal.undoKept) return;
  std::set<std::string> directories;
  for (const JournalFile& file : journal.files) {
    if (!file.identity.exists || !(dos::IdentityOf(file.hostPath) == file.identity)) continue;
    if (!dos::KeepLink(state.dos, file.hostPath)) {
      AppendJournal(state.dos, path, UndoKeptLine(false));
      journal.undoKept = false;
      state.dos.run->keepForUndo = false;
      RemoveKeptData(state, KeptEntriesOf(journal));
      return;
    }
    directories.insert(dos::KeepDirectoryOf(file.hostPath));
    directories.insert(dos::host::DirectoryOf(file.hostPath));
  }
  FlushDirectories(state, directories);
}

// The first step not done (the table's size when all are); the units before
// the steps count as the first step.
std::size_t CurrentStep(const RunJournal& journal) {
  const std::vector<Step>& steps = ProcessingSteps();
  std::size_t current = 0;
  if (!Done(journal, kKeepUnit)) return current;
  while (current < steps.size() && Done(journal, steps[current].name)) ++current;
  return current;
}

}  // namespace

std::string JournalOf(RunState& state) { return JournalPath(state.dos, state.settings.WildcatDir); }

bool Done(const RunJournal& journal, const std::string& unit) { return journal.done.count(unit) != 0; }

void MarkDone(RunState& state, RunJournal& journal, const std::string& path, const std::string& unit,
              const UnitDone& unitDone) {
  AppendJournal(state.dos, path, DoneLine(unit));
  journal.done.insert(unit);
  if (unitDone) unitDone(unit);
}

bool SameFile(const dos::Identity& a, const dos::Identity& b) {
  return a.exists && b.exists && a.inode == b.inode && a.device == b.device;
}

// The steps see from here on what the run found of each file.
void StartRecord(RunState& state, const RunJournal& journal) {
  auto record = std::make_shared<dos::RunRecord>();
  for (const JournalFile& file : journal.files) record->originals.emplace(file.hostPath, file.identity);
  record->keepForUndo = journal.undoKept;
  state.dos.run = record;
}

RunJournal MakeJournal(RunState& state, const std::optional<RunJournal>& earlier) {
  RunJournal journal;
  journal.date = state.runDate.value_or(dos::Today());
  journal.drives = state.dos.drives;
  journal.settings = state.settings;
  journal.initialConfCount = state.InitialConfCount;
  journal.undoKept = state.UndoFits;
  for (const conferences::ConfNode& node : state.confList)
    journal.conferences.push_back({node.Number, node.Deleted, node.Cleared, node.Name.Str(), node.MsgPath.Str()});
  journal.files = FilesOfSteps(state);
  journal.messages = board::PlanMessageBase(state);
  if (state.settings.LogActions) {
    journal.log = actionlog::ReadLogState(state);
  }
  journal.boardDirectory = BoardDirectoryOf(state);
  journal.logPath = LogPathOf(state);
  std::set<std::string> keep;
  for (const JournalFile& file : journal.files) keep.insert(dos::KeepDirectoryOf(file.hostPath));
  for (const board::MessageMove& move : journal.messages.moves) keep.insert(dos::KeepDirectoryOf(move.from));
  journal.keepDirectories.assign(keep.begin(), keep.end());
  // What the run before made of undo data goes once this journal is on
  // disk, and nothing else.
  if (earlier) journal.dropEntries = KeptEntriesOf(*earlier);
  for (const auto& [directory, names] : journal.dropEntries) journal.dropDirectories.push_back(directory);
  return journal;
}

void FlushDirectories(RunState& state, const std::set<std::string>& directories) {
  if (!state.dos.durable) return;
  for (const std::string& directory : directories)
    if (dos::IdentityOf(directory).exists) dos::FlushHostDirectory(state.dos, directory);
}

// Removes the undo data named, and only that; a directory that other
// entries keep is remembered for the window at the end.
void RemoveKeptData(RunState& state, const KeptEntries& named) {
  for (const std::string& kept : RemoveUndoData(state.dos, named))
    if (std::find(state.foreignUndoData.begin(), state.foreignUndoData.end(), kept) == state.foreignUndoData.end())
      state.foreignUndoData.push_back(kept);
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
    RemoveKeptData(state, journal.dropEntries);
    MarkDone(state, journal, path, kDropUnit, unitDone);
  }
  if (!Done(journal, kKeepUnit)) {
    KeepOriginals(state, journal, path);
    MarkDone(state, journal, path, kKeepUnit, unitDone);
  }
  for (const Step& step : ProcessingSteps()) {
    if (Done(journal, step.name)) continue;
    CarryOutStep(state, step, &journal.messages);
    RecordLeft(state, journal, path, step);
    MarkDone(state, journal, path, step.name, unitDone);
  }
  if (state.settings.LogActions && !Done(journal, kLogUnit)) {
    actionlog::RestoreLogState(state, journal.log);
    actionlog::WriteActionLog(state, state.runDate.value_or(dos::Today()));
    MarkDone(state, journal, path, kLogUnit, unitDone);
  }
  // A run that keeps no undo data leaves none of its working files.
  if (!journal.undoKept) RemoveKeptData(state, KeptEntriesOf(journal));
  AppendJournal(state.dos, path, "complete");
  journal.complete = true;
  state.dos.run.reset();
}

// The run's state as the journal gives it, for finishing or undoing it.
void RestoreRun(RunState& state, const RunJournal& journal) {
  state.settings = journal.settings;
  state.dos.drives = journal.drives;
  state.runDate = journal.date;
  state.InitialConfCount = journal.initialConfCount;
  state.confList.clear();
  state.DeletionsMade = false;
  for (const JournalConference& conf : journal.conferences) {
    conferences::ConfNode node;
    node.Name.Assign(conf.name);
    node.MsgPath.Assign(conf.msgPath);
    node.Number = conf.number;
    node.Deleted = conf.deleted;
    node.Cleared = conf.cleared;
    state.DeletionsMade = state.DeletionsMade || conf.deleted;
    state.confList.push_back(node);
  }
  state.ChangesMade = true;
  ReadMakeWildRecord(state);
  StartRecord(state, journal);
  state.dos.run->finishing = true;
}

// A file the run still has to touch that is not as the run left it: the
// board was used in between. The step under way may have replaced its own
// files already (a new file under the name, a new backup).
std::optional<std::string> ChangedFile(const RunJournal& journal) {
  const std::size_t current = CurrentStep(journal);
  const bool started = Done(journal, kKeepUnit);
  for (const JournalFile& file : journal.files) {
    const std::size_t step = StepIndex(file.step);
    if (step < current) continue;
    const dos::Identity now = dos::IdentityOf(file.hostPath);
    if (now == file.identity) continue;
    // Without undo data the user file is rewritten where it is.
    if (started && step == current &&
        (!file.primary || (now.exists && !SameFile(now, file.identity)) || !journal.undoKept))
      continue;
    return file.dosPath;
  }
  if (!Done(journal, kMessageBaseStep)) {
    // Each file moved is under one of the names its moves give it.
    std::map<uint64_t, std::vector<const std::string*>> places;
    std::set<uint64_t> deleted;
    for (const board::MessageMove& move : journal.messages.moves) {
      // A deleted conference's file that is gone stays gone, as it may.
      if (move.stage == board::MoveStage::kDeletion) deleted.insert(move.inode);
      places[move.inode].push_back(&move.from);
      places[move.inode].push_back(&move.to);
    }
    for (const auto& [inode, names] : places) {
      if (deleted.count(inode) != 0) continue;
      bool found = false;
      for (const std::string* name : names) {
        const dos::Identity at = dos::IdentityOf(*name);
        found = found || (at.exists && at.inode == inode);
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
  if (current < steps.size()) return steps[current].shown;
  return journal.settings.LogActions && !Done(journal, kLogUnit) ? "DORVANE.LOG" : "the end of processing";
}

}  // namespace shell
