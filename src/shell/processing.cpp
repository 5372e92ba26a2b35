#include "shell/processing.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <cstring>

#include "dos/run/confine.h"
#include "dos/run_time_error.h"
#include "screen/terminal.h"
#include "shell/board_in_use.h"
#include "shell/carry_out.h"
#include "shell/journal.h"
#include "shell/journal_board.h"
#include "shell/questions.h"
#include "shell/steps.h"
#include "shell/undo.h"
#include "shell/undo_data.h"

namespace shell {

namespace {

void HoldSignals(RunState& state) {
  state.Processing = true;
  screen::HoldSignals(true);
}

// A journal cut short while it was first written never took its name: the
// run it was for changed nothing.
void RemoveUnfinishedJournal(RunState& state, const std::string& path) {
  if (path.empty()) return;
  dos::RemoveFile(state.Dos, JournalTemporaryPath(path));
}

// A journal is carried out only on its own board (after its window).
bool AcceptJournal(RunState& state, const RunJournal& journal, const std::string& path) {
  const std::optional<JournalRefusal> refusal = CheckJournalBoard(state, journal, path);
  if (!refusal) return true;
  TellRefusedJournal(state, *refusal);
  return false;
}

// Undo data that is not Dorvane's stops everything before a write.
bool AcceptUndoData(RunState& state, const KeptEntries& named, const KeptEntries& planned) {
  const std::optional<std::string> foreign = FindForeignUndoData(state.Dos, named, planned);
  if (!foreign) return true;
  Refuse(state, {"This is not Dorvane's undo data:", *foreign, "Nothing has been written. Move it aside to go on."});
  return false;
}

// Every DORVANE.UND of the journal's, and the names it made in them.
bool AcceptUndoDataOf(RunState& state, const RunJournal& journal) {
  KeptEntries named = KeptEntriesOf(journal);
  if (!Done(journal, kDropUnit))
    for (const auto& [directory, names] : journal.DropEntries)
      for (const auto& [name, entry] : names) named[directory].emplace(name, entry);
  return AcceptUndoData(state, named, named);
}

// The journal of the board, under the confinement of its directories as
// the current configuration gives them; none when there is none.
std::optional<RunJournal> ReadBoardJournal(RunState& state, const std::string& path) {
  RemoveUnfinishedJournal(state, path);
  return ReadJournal(state.Dos, path);
}

// The board's directories from its files on disk, for the work done
// before the list is loaded (finishing, undoing).
std::vector<std::string> DirectoriesOnDisk(RunState& state) {
  ReadMakeWildRecord(state);
  return RunDirectories(state, MessagePathsOnDisk(state));
}

// A file the steps open that is not a plain file (a link): opened without
// following it, it would stop the run half way.
std::optional<std::string> LinkedStepFile(RunState& state) {
  for (const Step& step : ProcessingSteps())
    for (const StepFile& file : step.Files(state)) {
      const dos::Identity now = dos::IdentityOf(dos::ResolvePath(state.Dos, file.Path));
      if (now.Exists && !now.Regular && !now.Directory) return file.ShownName;
    }
  return std::nullopt;
}

}  // namespace

bool ProcessBoard(RunState& state, const UnitDone& unitDone) {
  const dos::Confined confined(state.Dos, RunDirectories(state, MessagePathsOfList(state)));
  const std::string path = JournalOf(state);
  if (path.empty())
    dos::RaiseRunTimeError(dos::kPathNotFound, dos::IoFailure{"find the directory", ENOENT, state.Settings.WildcatDir});
  if (const std::optional<std::string> linked = LinkedStepFile(state)) {
    Refuse(state,
           {"This board file is a link, which Dorvane", "does not follow:", *linked, "Nothing has been written."});
    return false;
  }
  const std::optional<RunJournal> earlier = ReadJournal(state.Dos, path);
  if (earlier && !AcceptJournal(state, *earlier, path)) return false;
  RunJournal journal = MakeJournal(state, earlier);
  if (!AcceptUndoData(state, journal.DropEntries, KeptEntriesOf(journal))) return false;
  // The earlier run's undo data must be removable before this run's
  // journal replaces the record of it.
  if (const std::optional<RemovalProblem> problem = FindUnremovableUndoData(state.Dos, journal.DropEntries)) {
    Refuse(state, {"The last run's undo data cannot be removed:", problem->Path,
                   std::string("Reason: ") + std::strerror(problem->Error), "Nothing has been written."});
    return false;
  }
  WriteJournal(state.Dos, path, journal);
  if (unitDone) unitDone("journal");
  StartRecord(state, journal);
  CarryOut(state, journal, path, unitDone);
  TellForeignUndoData(state);
  return true;
}

EarlierRun OfferEarlierRun(RunState& state) {
  const std::string path = JournalOf(state);
  if (path.empty() || (!dos::IdentityOf(path).Exists && !dos::IdentityOf(JournalTemporaryPath(path)).Exists))
    return EarlierRun::kNone;
  const dos::Confined confined(state.Dos, DirectoriesOnDisk(state));
  std::optional<RunJournal> journal = ReadBoardJournal(state, path);
  if (!journal) return EarlierRun::kNone;
  if (!AcceptJournal(state, *journal, path)) return EarlierRun::kDeclined;
  if (journal->Complete && !journal->Undoing) return EarlierRun::kNone;
  RestoreRun(state, *journal);
  // No other program may have the board's files open while they change.
  if (!CheckBoardFree(state)) return Declined(state, journal->Undoing ? CutShort::kUndo : CutShort::kFinishable);
  if (!AcceptUndoDataOf(state, *journal)) return EarlierRun::kDeclined;
  if (journal->Undoing) {
    if (!Ask(state, {"The last undo did not finish."}, "Finish it now (Y/N)", 'Y'))
      return Declined(state, CutShort::kUndo);
    HoldSignals(state);
    CarryOutUndo(state, *journal, path);
    TellForeignUndoData(state);
    return EarlierRun::kUndone;
  }
  if (const std::optional<std::string> changed = ChangedFile(*journal)) {
    if (!journal->UndoKept) {
      Tell(state, {"The last run did not finish, and this", "file has changed since:", *changed,
                   "It can neither be finished nor undone."});
      return Declined(state, CutShort::kStuck);
    }
    std::vector<std::string> lines = {"The last run did not finish, and this", "file has changed since:", *changed,
                                      "It cannot be finished, only undone."};
    if (!TellUndoProblems(state, CheckUndo(*journal))) return Declined(state, CutShort::kStuck);
    if (!Ask(state, lines, "Undo the last run (Y/N)", 'N')) return Declined(state, CutShort::kUndoOnly);
    HoldSignals(state);
    CarryOutUndo(state, *journal, path);
    TellForeignUndoData(state);
    return EarlierRun::kUndone;
  }
  if (!Ask(state, {"The last run did not finish.", "It had reached " + Reached(*journal) + "."}, "Finish it now (Y/N)",
           'Y'))
    return Declined(state, CutShort::kFinishable);
  HoldSignals(state);
  CarryOut(state, *journal, path);
  TellForeignUndoData(state);
  return EarlierRun::kFinished;
}

bool UndoLastRun(RunState& state) {
  const std::string path = JournalOf(state);
  if (path.empty() || (!dos::IdentityOf(path).Exists && !dos::IdentityOf(JournalTemporaryPath(path)).Exists)) {
    Tell(state, {"There is no run to undo."});
    return false;
  }
  const dos::Confined confined(state.Dos, DirectoriesOnDisk(state));
  std::optional<RunJournal> journal = ReadBoardJournal(state, path);
  if (!journal) {
    Tell(state, {"There is no run to undo."});
    return false;
  }
  if (!AcceptJournal(state, *journal, path)) return false;
  if (!journal->UndoKept) {
    Tell(state, {"The last run cannot be undone: there", "was no room on the disk for its undo data."});
    return false;
  }
  RestoreRun(state, *journal);
  if (!CheckBoardFree(state)) return false;
  if (!AcceptUndoDataOf(state, *journal)) return false;
  const UndoCheck check = CheckUndo(*journal);
  if (!TellUndoProblems(state, check)) return false;
  std::vector<std::string> lines = UndoLines(*journal);
  if (!journal->Complete) lines.insert(lines.begin(), "The last run did not finish.");
  const std::vector<std::string>& changed = check.Changed;
  if (!changed.empty()) {
    lines.push_back("Changed since the run, their later changes lost:");
    for (std::size_t i = 0; i < changed.size() && i < kListed; ++i) lines.push_back(changed[i]);
  }
  if (!Ask(state, lines, "Undo the last run (Y/N)", 'N')) return false;
  HoldSignals(state);
  CarryOutUndo(state, *journal, path);
  TellForeignUndoData(state);
  return true;
}

}  // namespace shell
