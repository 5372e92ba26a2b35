#include "shell/undo.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>

#include <algorithm>

#include "board/message_moves.h"
#include "dos/host_files.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "log/action_log.h"
#include "screen/windows.h"
#include "shell/carry_out.h"
#include "shell/steps.h"
#include "shell/undo_data.h"

namespace shell {

namespace {

// Puts one name back as the run found it (checked beforehand by CheckUndo).
void RestoreFile(RunState& state, const JournalFile& file) {
  if (file.Identity.Exists) {
    if (SameFile(dos::IdentityOf(file.HostPath), file.Identity)) return;
    const std::string kept = dos::KeptPathOf(file.HostPath);
    if (!dos::IsRecordedFile(dos::IdentityOf(kept), file.Identity))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"find the kept original", ENOENT, kept});
    dos::RenameOver(state.Dos, kept, file.HostPath);
    return;
  }
  // Made by the run: whatever holds the name now, however it is spelt.
  dos::RemoveFile(state.Dos, file.HostPath);
  const std::string spelt = dos::ResolvePath(state.Dos, file.DosPath);
  if (!spelt.empty() && spelt != file.HostPath) dos::RemoveFile(state.Dos, spelt);
}

// Once every move of the message base was made, each file is moved back by
// name: the inode that stands now under the name a file ended at, where it
// is not the file's own, by the file's inode. So messages posted since the
// run follow their conference. Files set aside keep their identity
// (checked on their own).
std::map<uint64_t, uint64_t> InodesNow(const RunJournal& journal) {
  std::map<uint64_t, uint64_t> reinode;
  if (!Done(journal, kMessageBaseStep)) return reinode;
  std::map<uint64_t, const board::MessageMove*> last;
  for (const board::MessageMove& move : journal.Messages.Moves) last[move.Inode] = &move;
  for (const auto& [inode, move] : last) {
    if (board::IsSetAside(*move)) continue;
    const dos::Identity now = dos::IdentityOf(move->To);
    if (now.Exists && now.Regular && now.Inode != inode) reinode[inode] = now.Inode;
  }
  return reinode;
}

// The inodes the undo moves back: its word once it has begun, else those
// that stand under the names now.
std::map<uint64_t, uint64_t> UndoInodes(const RunJournal& journal) {
  return journal.Undoing ? journal.Reinode : InodesNow(journal);
}

// The plan with each file under the inode the undo moves back.
board::MessagePlan Reinoded(const RunJournal& journal) {
  const std::map<uint64_t, uint64_t> reinode = UndoInodes(journal);
  board::MessagePlan plan = journal.Messages;
  for (board::MessageMove& move : plan.Moves)
    if (auto now = reinode.find(move.Inode); now != reinode.end()) move.Inode = now->second;
  return plan;
}

}  // namespace

UndoCheck CheckUndo(const RunJournal& journal) {
  UndoCheck check;
  auto problem = [&](const std::string& path) {
    if (std::find(check.Problems.begin(), check.Problems.end(), path) == check.Problems.end())
      check.Problems.push_back(path);
  };
  for (const JournalFile& file : journal.Files) {
    const dos::Identity now = dos::IdentityOf(file.HostPath);
    if (file.Identity.Exists && !SameFile(now, file.Identity)) {
      if (!dos::IsRecordedFile(dos::IdentityOf(dos::KeptPathOf(file.HostPath)), file.Identity))
        problem(dos::KeptPathOf(file.HostPath));
      if (auto left = journal.Left.find(file.HostPath);
          file.Primary && left != journal.Left.end() && !(now == left->second))
        check.Changed.push_back(file.DosPath);
    }
    // A directory where a file goes back or is removed stops the undo.
    if (now.Directory) problem(file.HostPath);
  }
  // The names of the message base: the inode each holds (0: none, and
  // UINT64_MAX: a directory).
  std::map<std::string, uint64_t> names;
  auto at = [&](const std::string& name) -> uint64_t& {
    auto found = names.find(name);
    if (found != names.end()) return found->second;
    const dos::Identity now = dos::IdentityOf(name);
    return names[name] = !now.Exists ? 0 : now.Directory ? UINT64_MAX : now.Inode;
  };
  const board::MessagePlan plan = Reinoded(journal);
  // Each file's earlier names, for a cut run's file that never came as far
  // as a move.
  auto earlier = [&](std::size_t index) {
    for (std::size_t before = 0; before < index; ++before)
      if (plan.Moves[before].Inode == plan.Moves[index].Inode && at(plan.Moves[before].From) == plan.Moves[index].Inode)
        return true;
    return false;
  };
  for (auto move = plan.Moves.rbegin(); move != plan.Moves.rend(); ++move) {
    if (at(move->From) == move->Inode) continue;  // never moved, or back already
    if (at(move->To) != move->Inode) {
      if (!earlier(static_cast<std::size_t>(plan.Moves.rend() - move) - 1)) problem(move->To);
      continue;
    }
    if (at(move->From) != 0) {
      problem(move->From);
      continue;
    }
    at(move->From) = move->Inode;
    at(move->To) = 0;
  }
  return check;
}

// How many files an undo puts back.
std::size_t FilesToPutBack(const RunJournal& journal) {
  std::size_t count = 0;
  for (const JournalFile& file : journal.Files) {
    const dos::Identity now = dos::IdentityOf(file.HostPath);
    if (file.Identity.Exists ? !SameFile(now, file.Identity) : now.Exists) ++count;
  }
  std::set<uint64_t> seen;
  const board::MessagePlan plan = Reinoded(journal);
  for (const board::MessageMove& move : plan.Moves) {
    if (!seen.insert(move.Inode).second) continue;
    const dos::Identity at = dos::IdentityOf(move.From);
    if (!(at.Exists && at.Inode == move.Inode)) ++count;
  }
  return count;
}

std::vector<std::string> ComingBack(const RunJournal& journal) {
  std::vector<std::string> names;
  for (const JournalConference& conf : journal.Conferences)
    if (conf.Deleted || conf.Cleared) names.push_back(dos::Decimal(conf.Number) + ". " + conf.Name);
  return names;
}

void CarryOutUndo(RunState& state, RunJournal& journal, const std::string& path) {
  if (!journal.Undoing) {
    // The inodes the files stand under now, on disk with the undo's word,
    // so an undo cut short moves the same files back when it is finished.
    std::string lines;
    for (const auto& [before, now] : InodesNow(journal)) {
      lines += ReinodeLine(before, now) + "\n";
      journal.Reinode[before] = now;
    }
    AppendJournal(state.Dos, path, lines + "undo");
    journal.Undoing = true;
  }
  {
    const screen::ScopedStatusWindow window(state.Screen, ProcessingWindow(state, " Undoing the Last Run "));
    if (!window) return;
    screen::ShowStatusLine(state.Screen, "Putting the board back!");
    if (!Done(journal, kDropUnit)) RemoveKeptData(state, journal.DropEntries);
    board::UndoMessagePlan(state.Dos, Reinoded(journal));
    std::set<std::string> directories;
    for (auto file = journal.Files.rbegin(); file != journal.Files.rend(); ++file) {
      RestoreFile(state, *file);
      directories.insert(dos::host::DirectoryOf(file->HostPath));
    }
    FlushDirectories(state, directories);
    RemoveKeptData(state, KeptEntriesOf(journal));
  }

  if (state.Settings.LogActions && !Done(journal, kUndoLogUnit)) {
    if (journal.UndoLog) {
      actionlog::RestoreLogState(state.Dos, state.ProgramDirectory, *journal.UndoLog);
    } else {
      // A block of the run that was cut short (or never begun) goes.
      if (!Done(journal, kLogUnit)) actionlog::RestoreLogState(state.Dos, state.ProgramDirectory, journal.Log);
      journal.UndoLog = actionlog::ReadLogState(state.Dos, state.ProgramDirectory);
      AppendJournal(state.Dos, path, UndoLogLine(*journal.UndoLog));
    }
    // The undo's block bears the day of the undo.
    state.RunDate.reset();
    std::vector<std::string> lines = {"Undo of the run of " + dos::MonthDayYear(journal.Date) + ":", ""};
    for (const std::string& name : ComingBack(journal)) lines.push_back("Conference: " + name + " BACK!");
    lines.push_back(" *  Every file as it was before that run");
    actionlog::WriteLogBlock(state.Dos, state.Screen, state.Processing, state.ProgramDirectory, dos::Today(), lines);
    MarkDone(state, journal, path, kUndoLogUnit);
  }
  dos::RemoveFile(state.Dos, path);
  if (state.Dos.Durable) dos::FlushHostDirectory(state.Dos, dos::host::DirectoryOf(path));
  state.Dos.Run.reset();
}

}  // namespace shell
