#include "shell/processing.h"

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dos/confine.h"
#include "dos/host_files.h"
#include "dos/keep.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "log/action_log.h"
#include "screen/terminal.h"
#include "screen/windows.h"
#include "shell/board_in_use.h"
#include "shell/journal.h"
#include "shell/journal_board.h"
#include "shell/last_words.h"
#include "shell/steps.h"
#include "shell/undo_data.h"

namespace shell {

namespace {

using conferences::RunState;

// Units of work besides the steps, by the names the journal gives them.
constexpr const char* kDropUnit = "drop";        // the earlier run's undo data removed
constexpr const char* kKeepUnit = "keep";        // the originals kept for the undo
constexpr const char* kLogUnit = "log";          // this run's block in DORVANE.LOG
constexpr const char* kUndoLogUnit = "undolog";  // the undo's block

std::string JournalOf(RunState& state) { return JournalPath(state.dos, state.settings.WildcatDir); }

bool Done(const RunJournal& journal, const std::string& unit) { return journal.done.count(unit) != 0; }

void MarkDone(RunState& state, RunJournal& journal, const std::string& path, const std::string& unit,
              const UnitDone& unitDone = nullptr) {
  AppendJournal(state.dos, path, "done " + unit);
  journal.done.insert(unit);
  if (unitDone) unitDone(unit);
}

bool SameFile(const dos::Identity& a, const dos::Identity& b) {
  return a.exists && b.exists && a.inode == b.inode && a.device == b.device;
}

void HoldSignals(RunState& state) {
  state.processing = true;
  screen::HoldSignals(true);
}

// The steps see from here on what the run found of each file.
void StartRecord(RunState& state, const RunJournal& journal) {
  auto record = std::make_shared<dos::RunRecord>();
  for (const JournalFile& file : journal.files) record->originals.emplace(file.hostPath, file.identity);
  record->keepForUndo = journal.undoKept;
  state.dos.run = record;
}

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

// What a step left under each name it touches, recorded before it is
// marked done, so that the undo can tell what the board changed since.
void RecordLeft(RunState& state, RunJournal& journal, const std::string& path, const Step& step) {
  std::map<std::string, dos::Identity> left;
  for (const JournalFile& file : journal.files)
    if (file.step == step.name) left[file.hostPath] = dos::IdentityOf(file.hostPath);
  if (std::string_view(step.name) == kMessageBaseStep)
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
      AppendJournal(state.dos, path, "undokept 0");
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

// Carries the run to its end from wherever the journal says it stopped.
void CarryOut(RunState& state, RunJournal& journal, const std::string& path, const UnitDone& unitDone = nullptr) {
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
    step.run(state, &journal.messages);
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

// The first step not done (the table's size when all are); the units before
// the steps count as the first step.
std::size_t CurrentStep(const RunJournal& journal) {
  const std::vector<Step>& steps = ProcessingSteps();
  std::size_t current = 0;
  if (!Done(journal, kKeepUnit)) return current;
  while (current < steps.size() && Done(journal, steps[current].name)) ++current;
  return current;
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

// ---- The undo -------------------------------------------------------------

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

// What an undo would find: names that stop it, and files the board changed
// since the run, whose later changes it throws away.
struct UndoCheck {
  std::vector<std::string> problems;  // missing, or in the way
  std::vector<std::string> changed;   // as the board names them
};

// Every name the undo reads or writes, looked at before anything changes:
// the kept originals, the files set aside and the message-base files moved
// back, by a model of the names as the moves back change them.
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

std::string DateText(const dos::Date& date) {
  return dos::Decimal(static_cast<uint64_t>(date.month)) + "-" + dos::Decimal(static_cast<uint64_t>(date.day)) + "-" +
         dos::Decimal(static_cast<uint64_t>(date.year));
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
  screen::Window* window = conferences::ProcessingWindow(state, " Undoing the Last Run ");
  if (window == nullptr) return;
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
  screen::CloseStatusWindow(state.screen, window);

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
    std::vector<std::string> lines = {"Undo of the run of " + DateText(journal.date) + ":", ""};
    for (const std::string& name : ComingBack(journal)) lines.push_back("Conference: " + name + " BACK!");
    lines.push_back(" *  Every file as it was before that run");
    actionlog::WriteLogBlock(state, dos::Today(), lines);
    MarkDone(state, journal, path, kUndoLogUnit);
  }
  dos::RemoveFile(state.dos, path);
  if (state.dos.durable) dos::FlushHostDirectory(state.dos, dos::host::DirectoryOf(path));
  state.dos.run.reset();
}

// A journal cut short while it was first written never took its name: the
// run it was for changed nothing.
void RemoveUnfinishedJournal(RunState& state, const std::string& path) {
  if (path.empty()) return;
  dos::RemoveFile(state.dos, JournalTemporaryPath(path));
}

// ---- The windows ----------------------------------------------------------

// The sysop leaves a cut run as it is: the last words say what state the
// board is in and how to end it.
EarlierRun Declined(RunState& state, CutShort cut) {
  const LastWords words = CutShortLastWords(cut, RunCommand(state));
  state.endingWords.insert(state.endingWords.end(), words.begin(), words.end());
  return EarlierRun::kDeclined;
}

constexpr screen::Box kAskBox{14, 7, 66, 17};
constexpr int kAskWidth = kAskBox.x2 - kAskBox.x1 - 1;
constexpr int kAskLastRow = kAskBox.y2 - kAskBox.y1 - 2;  // the question, or the key prompt

std::string Fit(const std::string& text) {
  if (static_cast<int>(text.size()) <= kAskWidth - 2) return text;
  return "..." + text.substr(text.size() - static_cast<std::size_t>(kAskWidth - 5));
}

// The window for that many lines above its question or key prompt: the
// usual one, made taller round the screen's middle for more lines.
screen::Box AskBoxFor(std::size_t lines) {
  constexpr std::size_t kUsualLines = kAskLastRow - 2;
  if (lines <= kUsualLines) return kAskBox;
  const int height = static_cast<int>(lines) + 5;
  const int top = (screen::kRows - height) / 2 + 1;
  return {kAskBox.x1, top, kAskBox.x2, top + height - 1};
}

// The lines, then the question; the answer (Enter gives the default).
bool Ask(RunState& state, const std::vector<std::string>& lines, const std::string& question, char defaultAnswer) {
  screen::Screen& screen = state.screen;
  const screen::Box box = AskBoxFor(lines.size());
  screen::Window* window = screen::StatusWindow(screen, box, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) dos::RaiseRunTimeError(dos::kHeapOverflow);
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  const int column = (kAskWidth - static_cast<int>(question.size()) - 4) / 2 + 1;
  const bool yes = screen::AskYesNo(screen, question, box.y2 - box.y1 - 2, column, 0x1E, defaultAnswer);
  screen::HideCursor(screen);
  screen::CloseStatusWindow(screen, window);
  return yes;
}

void Tell(RunState& state, const std::vector<std::string>& lines) {
  screen::Screen& screen = state.screen;
  const screen::Box box = AskBoxFor(lines.size());
  screen::Window* window = screen::StatusWindow(screen, box, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) return;
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  screen::WriteCentred(screen, "Press any key...", box.y2 - box.y1 - 2, screen::kStatusText);
  screen::WaitKey(screen);
  screen::CloseStatusWindow(screen, window);
}

std::vector<std::string> UndoLines(const RunJournal& journal) {
  std::vector<std::string> lines = {"The run of " + DateText(journal.date) + " is undone by putting back",
                                    dos::Decimal(static_cast<uint64_t>(FilesToPutBack(journal))) + " files."};
  const std::vector<std::string> back = ComingBack(journal);
  if (back.empty()) {
    lines.push_back("No conference comes back.");
  } else {
    lines.push_back(back.size() == 1 ? "1 conference comes back:"
                                     : dos::Decimal(static_cast<uint64_t>(back.size())) + " conferences come back:");
    std::string names;
    for (const std::string& name : back) names += (names.empty() ? "" : ", ") + name;
    lines.push_back(names);
  }
  return lines;
}

// A refusal's window, and the same lines as the last words: nothing was
// written, and why.
void Refuse(RunState& state, const std::vector<std::string>& lines) {
  ShowRefusal(state.screen, lines);
  state.endingWords = lines;
}

// At most this many files are named in a window.
constexpr std::size_t kListed = 5;

// False, after a window listing them, when names the undo needs are
// missing or taken: nothing is changed then.
bool TellUndoProblems(RunState& state, const UndoCheck& check) {
  const std::vector<std::string>& problems = check.problems;
  if (problems.empty()) return true;
  std::vector<std::string> lines = {"The last run cannot be undone: these files", "are missing or in the way:"};
  for (std::size_t i = 0; i < problems.size() && i < kListed; ++i) lines.push_back(problems[i]);
  if (problems.size() > kListed) lines.push_back("and " + dos::Decimal(problems.size() - kListed) + " more");
  lines.push_back("Nothing was changed.");
  Refuse(state, lines);
  return false;
}

}  // namespace

bool ConfirmRunWithoutUndo(RunState& state) {
  if (state.UndoFits) return true;
  return Ask(state,
             {"There is no room on the disk for the", "undo data of this run: it cannot be undone",
              "with dorvane --undo."},
             "Process it anyway (Y/N)", 'N');
}

namespace {

// The refusal of a journal that is not this board's.
void TellRefusedJournal(RunState& state, const JournalRefusal& refusal) {
  Refuse(state, {refusal.anotherBoard ? "DORVANE.JNL belongs to another board:"
                                                  : "DORVANE.JNL names a file outside this board:",
                             refusal.path, "Nothing has been written. To go on, move it aside",
                             "(its run can then be neither finished nor undone):", JournalOf(state)});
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
  const std::optional<std::string> foreign = FindForeignUndoData(state.dos, named, planned);
  if (!foreign) return true;
  Refuse(state, {"This is not Dorvane's undo data:", *foreign,
                             "Nothing has been written. Move it aside to go on."});
  return false;
}

// Every DORVANE.UND of the journal's, and the names it made in them.
bool AcceptUndoDataOf(RunState& state, const RunJournal& journal) {
  KeptEntries named = KeptEntriesOf(journal);
  if (!Done(journal, kDropUnit))
    for (const auto& [directory, names] : journal.dropEntries)
      for (const auto& [name, entry] : names) named[directory].emplace(name, entry);
  return AcceptUndoData(state, named, named);
}

// The journal of the board, under the confinement of its directories as
// the current configuration gives them; none when there is none.
std::optional<RunJournal> ReadBoardJournal(RunState& state, const std::string& path) {
  RemoveUnfinishedJournal(state, path);
  return ReadJournal(state.dos, path);
}

// The board's directories from its files on disk, for the work done
// before the list is loaded (finishing, undoing).
std::vector<std::string> DirectoriesOnDisk(RunState& state) {
  ReadMakeWildRecord(state);
  return RunDirectories(state, MessagePathsOnDisk(state));
}

// The end of a run's work, when something Dorvane did not make kept a
// DORVANE.UND directory in place.
void TellForeignUndoData(RunState& state) {
  if (state.foreignUndoData.empty()) return;
  std::vector<std::string> lines = {"These DORVANE.UND directories stay: they", "hold files Dorvane did not put there:"};
  for (std::size_t i = 0; i < state.foreignUndoData.size() && i < kListed; ++i) lines.push_back(state.foreignUndoData[i]);
  Tell(state, lines);
}

// A file the steps open that is not a plain file (a link): opened without
// following it, it would stop the run half way.
std::optional<std::string> LinkedStepFile(RunState& state) {
  for (const Step& step : ProcessingSteps())
    for (const StepFile& file : step.files(state)) {
      const dos::Identity now = dos::IdentityOf(dos::ResolvePath(state.dos, file.path));
      if (now.exists && !now.regular && !now.directory) return file.shownName;
    }
  return std::nullopt;
}

}  // namespace

bool ProcessBoard(RunState& state, const UnitDone& unitDone) {
  const dos::Confined confined(state.dos, RunDirectories(state, MessagePathsOfList(state)));
  const std::string path = JournalOf(state);
  if (path.empty())
    dos::RaiseRunTimeError(dos::kPathNotFound, dos::IoFailure{"find the directory", ENOENT, state.settings.WildcatDir});
  if (const std::optional<std::string> linked = LinkedStepFile(state)) {
    Refuse(state, {"This board file is a link, which Dorvane", "does not follow:", *linked,
                               "Nothing has been written."});
    return false;
  }
  const std::optional<RunJournal> earlier = ReadJournal(state.dos, path);
  if (earlier && !AcceptJournal(state, *earlier, path)) return false;
  RunJournal journal = MakeJournal(state, earlier);
  if (!AcceptUndoData(state, journal.dropEntries, KeptEntriesOf(journal))) return false;
  // The earlier run's undo data must be removable before this run's
  // journal replaces the record of it.
  if (const std::optional<RemovalProblem> problem = FindUnremovableUndoData(state.dos, journal.dropEntries)) {
    Refuse(state, {"The last run's undo data cannot be removed:", problem->path,
                               std::string("Reason: ") + std::strerror(problem->error), "Nothing has been written."});
    return false;
  }
  WriteJournal(state.dos, path, journal);
  if (unitDone) unitDone("journal");
  StartRecord(state, journal);
  CarryOut(state, journal, path, unitDone);
  TellForeignUndoData(state);
  return true;
}

EarlierRun OfferEarlierRun(RunState& state) {
  const std::string path = JournalOf(state);
  if (path.empty() || (!dos::IdentityOf(path).exists && !dos::IdentityOf(JournalTemporaryPath(path)).exists))
    return EarlierRun::kNone;
  const dos::Confined confined(state.dos, DirectoriesOnDisk(state));
  std::optional<RunJournal> journal = ReadBoardJournal(state, path);
  if (!journal) return EarlierRun::kNone;
  if (!AcceptJournal(state, *journal, path)) return EarlierRun::kDeclined;
  if (journal->complete && !journal->undoing) return EarlierRun::kNone;
  RestoreRun(state, *journal);
  // No other program may have the board's files open while they change.
  if (!CheckBoardFree(state)) return Declined(state, journal->undoing ? CutShort::kUndo : CutShort::kFinishable);
  if (!AcceptUndoDataOf(state, *journal)) return EarlierRun::kDeclined;
  if (journal->undoing) {
    if (!Ask(state, {"The last undo did not finish."}, "Finish it now (Y/N)", 'Y'))
      return Declined(state, CutShort::kUndo);
    HoldSignals(state);
    CarryOutUndo(state, *journal, path);
    TellForeignUndoData(state);
    return EarlierRun::kUndone;
  }
  if (const std::optional<std::string> changed = ChangedFile(*journal)) {
    if (!journal->undoKept) {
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
  if (!Ask(state, {"The last run did not finish.", "It had reached " + Reached(*journal) + "."},
           "Finish it now (Y/N)", 'Y'))
    return Declined(state, CutShort::kFinishable);
  HoldSignals(state);
  CarryOut(state, *journal, path);
  TellForeignUndoData(state);
  return EarlierRun::kFinished;
}

bool UndoLastRun(RunState& state) {
  const std::string path = JournalOf(state);
  if (path.empty() || (!dos::IdentityOf(path).exists && !dos::IdentityOf(JournalTemporaryPath(path)).exists)) {
    Tell(state, {"There is no run to undo."});
    return false;
  }
  const dos::Confined confined(state.dos, DirectoriesOnDisk(state));
  std::optional<RunJournal> journal = ReadBoardJournal(state, path);
  if (!journal) {
    Tell(state, {"There is no run to undo."});
    return false;
  }
  if (!AcceptJournal(state, *journal, path)) return false;
  if (!journal->undoKept) {
    Tell(state, {"The last run cannot be undone: there", "was no room on the disk for its undo data."});
    return false;
  }
  RestoreRun(state, *journal);
  if (!CheckBoardFree(state)) return false;
  if (!AcceptUndoDataOf(state, *journal)) return false;
  const UndoCheck check = CheckUndo(*journal);
  if (!TellUndoProblems(state, check)) return false;
  std::vector<std::string> lines = UndoLines(*journal);
  if (!journal->complete) lines.insert(lines.begin(), "The last run did not finish.");
  const std::vector<std::string>& changed = check.changed;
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
