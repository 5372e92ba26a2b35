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

using conferences::RunState;

namespace {

// Puts one name back as the run found it (checked beforehand by CheckUndo).
void RestoreFile(RunState& state, const JournalFile& file) {
  if (file.identity.exists) {
    if (SameFile(dos::IdentityOf(file.hostPath), file.identity)) return;
    const std::string kept = dos::KeptPathOf(file.hostPath);
    if (!dos::IsRecordedFile(dos::IdentityOf(kept), file.identity))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"find the kept original", ENOENT, kept});
    dos::RenameOver(state.dos, kept, file.hostPath);
    return;
  }
  // Made by the run: whatever holds the name now, however it is spelt.
  dos::RemoveFile(state.dos, file.hostPath);
  const std::string spelt = dos::ResolvePath(state.dos, file.dosPath);
  if (!spelt.empty() && spelt != file.hostPath) dos::RemoveFile(state.dos, spelt);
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
  for (const board::MessageMove& move : journal.messages.moves) last[move.inode] = &move;
  for (const auto& [inode, move] : last) {
    if (board::IsSetAside(*move)) continue;
    const dos::Identity now = dos::IdentityOf(move->to);
    if (now.exists && now.regular && now.inode != inode) reinode[inode] = now.inode;
  }
  return reinode;
}

// The inodes the undo moves back: its word once it has begun, else those
// that stand under the names now.
std::map<uint64_t, uint64_t> UndoInodes(const RunJournal& journal) {
  return journal.undoing ? journal.reinode : InodesNow(journal);
}

// The plan with each file under the inode the undo moves back.
board::MessagePlan Reinoded(const RunJournal& journal) {
  const std::map<uint64_t, uint64_t> reinode = UndoInodes(journal);
  board::MessagePlan plan = journal.messages;
  for (board::MessageMove& move : plan.moves)
    if (auto now = reinode.find(move.inode); now != reinode.end()) move.inode = now->second;
  return plan;
}

}  // namespace

UndoCheck CheckUndo(const RunJournal& journal) {
  UndoCheck check;
  auto problem = [&](const std::string& path) {
    if (std::find(check.problems.begin(), check.problems.end(), path) == check.problems.end())
      check.problems.push_back(path);
  };
  for (const JournalFile& file : journal.files) {
    const dos::Identity now = dos::IdentityOf(file.hostPath);
    if (file.identity.exists && !SameFile(now, file.identity)) {
      if (!dos::IsRecordedFile(dos::IdentityOf(dos::KeptPathOf(file.hostPath)), file.identity))
        problem(dos::KeptPathOf(file.hostPath));
      if (auto left = journal.left.find(file.hostPath);
          file.primary && left != journal.left.end() && !(now == left->second))
        check.changed.push_back(file.dosPath);
    }
    // A directory where a file goes back or is removed stops the undo.
    if (now.directory) problem(file.hostPath);
  }
  // The names of the message base: the inode each holds (0: none, and
  // UINT64_MAX: a directory).
  std::map<std::string, uint64_t> names;
  auto at = [&](const std::string& name) -> uint64_t& {
    auto found = names.find(name);
    if (found != names.end()) return found->second;
    const dos::Identity now = dos::IdentityOf(name);
    return names[name] = !now.exists ? 0 : now.directory ? UINT64_MAX : now.inode;
  };
  const board::MessagePlan plan = Reinoded(journal);
  // Each file's earlier names, for a cut run's file that never came as far
  // as a move.
  auto earlier = [&](std::size_t index) {
    for (std::size_t before = 0; before < index; ++before)
      if (plan.moves[before].inode == plan.moves[index].inode && at(plan.moves[before].from) == plan.moves[index].inode)
        return true;
    return false;
  };
  for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
    if (at(move->from) == move->inode) continue;  // never moved, or back already
    if (at(move->to) != move->inode) {
      if (!earlier(static_cast<std::size_t>(plan.moves.rend() - move) - 1)) problem(move->to);
      continue;
    }
    if (at(move->from) != 0) {
      problem(move->from);
      continue;
    }
    at(move->from) = move->inode;
    at(move->to) = 0;
  }
  return check;
}

// How many files an undo puts back.
std::size_t FilesToPutBack(const RunJournal& journal) {
  std::size_t count = 0;
  for (const JournalFile& file : journal.files) {
    const dos::Identity now = dos::IdentityOf(file.hostPath);
    if (file.identity.exists ? !SameFile(now, file.identity) : now.exists) ++count;
  }
  std::set<uint64_t> seen;
  const board::MessagePlan plan = Reinoded(journal);
  for (const board::MessageMove& move : plan.moves) {
    if (!seen.insert(move.inode).second) continue;
    const dos::Identity at = dos::IdentityOf(move.from);
    if (!(at.exists && at.inode == move.inode)) ++count;
  }
  return count;
}

std::vector<std::string> ComingBack(const RunJournal& journal) {
  std::vector<std::string> names;
  for (const JournalConference& conf : journal.conferences)
    if (conf.deleted || conf.cleared) names.push_back(dos::Decimal(conf.number) + ". " + conf.name);
  return names;
}

void CarryOutUndo(RunState& state, RunJournal& journal, const std::string& path) {
  if (!journal.undoing) {
    // The inodes the files stand under now, on disk with the undo's word,
    // so an undo cut short moves the same files back when it is finished.
    std::string lines;
    for (const auto& [before, now] : InodesNow(journal)) {
      lines += ReinodeLine(before, now) + "\n";
      journal.reinode[before] = now;
    }
    AppendJournal(state.dos, path, lines + "undo");
    journal.undoing = true;
  }
  {
    const screen::ScopedStatusWindow window(state.screen, conferences::ProcessingWindow(state, " Undoing the Last Run "));
    if (!window) return;
    screen::ShowStatusLine(state.screen, "Putting the board back!");
    if (!Done(journal, kDropUnit)) RemoveKeptData(state, journal.dropEntries);
    board::UndoMessagePlan(state, Reinoded(journal));
    std::set<std::string> directories;
    for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
      RestoreFile(state, *file);
      directories.insert(dos::host::DirectoryOf(file->hostPath));
    }
    FlushDirectories(state, directories);
    RemoveKeptData(state, KeptEntriesOf(journal));
  }

  if (state.settings.LogActions && !Done(journal, kUndoLogUnit)) {
    if (journal.undoLog) {
      actionlog::RestoreLogState(state, *journal.undoLog);
    } else {
      // A block of the run that was cut short (or never begun) goes.
      if (!Done(journal, kLogUnit)) actionlog::RestoreLogState(state, journal.log);
      journal.undoLog = actionlog::ReadLogState(state);
      AppendJournal(state.dos, path, UndoLogLine(*journal.undoLog));
    }
    // The undo's block bears the day of the undo.
    state.runDate.reset();
    std::vector<std::string> lines = {"Undo of the run of " + dos::MonthDayYear(journal.date) + ":", ""};
    for (const std::string& name : ComingBack(journal)) lines.push_back("Conference: " + name + " BACK!");
    lines.push_back(" *  Every file as it was before that run");
    actionlog::WriteLogBlock(state, dos::Today(), lines);
    MarkDone(state, journal, path, kUndoLogUnit);
  }
  dos::RemoveFile(state.dos, path);
  if (state.dos.durable) dos::FlushHostDirectory(state.dos, dos::host::DirectoryOf(path));
  state.dos.run.reset();
}

}  // namespace shell
