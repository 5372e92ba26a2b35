#include "shell/processing.h"

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/host_files.h"
#include "dos/keep.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "log/action_log.h"
#include "screen/terminal.h"
#include "screen/windows.h"
#include "shell/board_in_use.h"
#include "shell/journal.h"
#include "shell/last_words.h"
#include "shell/steps.h"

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
  journal.date = state.dos.runDate ? *state.dos.runDate : dos::Today();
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
  std::set<std::string> keep;
  for (const JournalFile& file : journal.files) keep.insert(dos::KeepDirectoryOf(file.hostPath));
  for (const board::MessageMove& move : journal.messages.moves) keep.insert(dos::KeepDirectoryOf(move.from));
  journal.keepDirectories.assign(keep.begin(), keep.end());
  // Undo data of the run before (and any a run left without a journal)
  // goes once this journal is on disk.
  std::set<std::string> drop = keep;
  if (earlier) drop.insert(earlier->keepDirectories.begin(), earlier->keepDirectories.end());
  journal.dropDirectories.assign(drop.begin(), drop.end());
  return journal;
}

void FlushDirectories(RunState& state, const std::set<std::string>& directories) {
  if (!state.dos.durable) return;
  for (const std::string& directory : directories)
    if (dos::IdentityOf(directory).exists) dos::FlushHostDirectory(state.dos, directory);
}

void RemoveKeepDirectories(RunState& state, const std::vector<std::string>& directories) {
  std::set<std::string> parents;
  for (const std::string& directory : directories) {
    if (!dos::IdentityOf(directory).exists) continue;
    dos::RemoveKeepDirectory(state.dos, directory);
    parents.insert(dos::host::DirectoryOf(directory));
  }
  FlushDirectories(state, parents);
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
      RemoveKeepDirectories(state, journal.keepDirectories);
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
    RemoveKeepDirectories(state, journal.dropDirectories);
    MarkDone(state, journal, path, kDropUnit, unitDone);
  }
  if (!Done(journal, kKeepUnit)) {
    KeepOriginals(state, journal, path);
    MarkDone(state, journal, path, kKeepUnit, unitDone);
  }
  for (const Step& step : ProcessingSteps()) {
    if (Done(journal, step.name)) continue;
    step.run(state, &journal.messages);
    MarkDone(state, journal, path, step.name, unitDone);
  }
  if (state.settings.LogActions && !Done(journal, kLogUnit)) {
    actionlog::RestoreLogState(state, journal.log);
    actionlog::WriteActionLog(state);
    MarkDone(state, journal, path, kLogUnit, unitDone);
  }
  // A run that keeps no undo data leaves none of its working files.
  if (!journal.undoKept) RemoveKeepDirectories(state, journal.keepDirectories);
  AppendJournal(state.dos, path, "complete");
  journal.complete = true;
  state.dos.run.reset();
}

// The run's state as the journal gives it, for finishing or undoing it.
void RestoreRun(RunState& state, const RunJournal& journal) {
  state.settings = journal.settings;
  state.dos.drives = journal.drives;
  state.dos.runDate = journal.date;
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
  const std::string makeWild = state.settings.WildcatDir + "makewild.dat";
  std::optional<dos::File> file = dos::OpenRecordFile(state.dos, makeWild);
  if (!file) dos::FatalOpenError(state.settings.WildcatDir + "MAKEWILD.DAT");
  dos::ReadExact(*file, state.makeWildRecord.bytes.data(), state.makeWildRecord.bytes.size());
  dos::Close(*file);
  state.ConfCount = conferences::GetU16(&state.makeWildRecord.bytes[conferences::makewild::kConfCount]);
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
  if (!Done(journal, "UpdateMessageBase")) {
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

// Puts one name back as the run found it.
void RestoreFile(RunState& state, const JournalFile& file) {
  if (file.identity.exists) {
    if (SameFile(dos::IdentityOf(file.hostPath), file.identity)) return;
    const std::string kept = dos::KeptPathOf(file.hostPath);
    if (!SameFile(dos::IdentityOf(kept), file.identity))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"find the kept original", ENOENT, kept});
    dos::RenameOver(state.dos, kept, file.hostPath);
    return;
  }
  // Made by the run: whatever holds the name now, however it is spelt.
  dos::RemoveFile(state.dos, file.hostPath);
  const std::string spelt = dos::ResolvePath(state.dos, file.dosPath);
  if (!spelt.empty() && spelt != file.hostPath) dos::RemoveFile(state.dos, spelt);
}

// How many files an undo puts back.
std::size_t FilesToPutBack(const RunJournal& journal) {
  std::size_t count = 0;
  for (const JournalFile& file : journal.files) {
    const dos::Identity now = dos::IdentityOf(file.hostPath);
    if (file.identity.exists ? !SameFile(now, file.identity) : now.exists) ++count;
  }
  std::set<uint64_t> seen;
  for (const board::MessageMove& move : journal.messages.moves) {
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
    AppendJournal(state.dos, path, "undo");
    journal.undoing = true;
  }
  screen::Window* window = conferences::ProcessingWindow(state, " Undoing the Last Run ");
  if (window == nullptr) return;
  screen::ShowStatusLine(state.screen, "Putting the board back!");
  if (!Done(journal, kDropUnit)) RemoveKeepDirectories(state, journal.dropDirectories);
  board::UndoMessagePlan(state, journal.messages);
  std::set<std::string> directories;
  for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
    RestoreFile(state, *file);
    directories.insert(dos::host::DirectoryOf(file->hostPath));
  }
  FlushDirectories(state, directories);
  RemoveKeepDirectories(state, journal.keepDirectories);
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
    state.dos.runDate.reset();
    std::vector<std::string> lines = {"Undo of the run of " + DateText(journal.date) + ":", ""};
    for (const std::string& name : ComingBack(journal)) lines.push_back("Conference: " + name + " BACK!");
    lines.push_back(" *  Every file as it was before that run");
    actionlog::WriteLogBlock(state, lines);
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

// The lines, then the question; the answer (Enter gives the default).
bool Ask(RunState& state, const std::vector<std::string>& lines, const std::string& question, char defaultAnswer) {
  screen::Screen& screen = state.screen;
  screen::Window* window = screen::StatusWindow(screen, kAskBox, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) dos::RaiseRunTimeError(dos::kHeapOverflow);
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  const int column = (kAskWidth - static_cast<int>(question.size()) - 4) / 2 + 1;
  const bool yes = screen::AskYesNo(screen, question, kAskLastRow, column, 0x1E, defaultAnswer);
  screen::HideCursor(screen);
  screen::CloseStatusWindow(screen, window);
  return yes;
}

void Tell(RunState& state, const std::vector<std::string>& lines) {
  screen::Screen& screen = state.screen;
  screen::Window* window = screen::StatusWindow(screen, kAskBox, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) return;
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  screen::WriteCentred(screen, "Press any key...", kAskLastRow, screen::kStatusText);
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

}  // namespace

bool ConfirmRunWithoutUndo(RunState& state) {
  if (state.UndoFits) return true;
  return Ask(state,
             {"There is no room on the disk for the", "undo data of this run: it cannot be undone",
              "with dorvane --undo."},
             "Process it anyway (Y/N)", 'N');
}

void ProcessBoard(RunState& state, const UnitDone& unitDone) {
  const std::string path = JournalOf(state);
  if (path.empty())
    dos::RaiseRunTimeError(dos::kPathNotFound, dos::IoFailure{"find the directory", ENOENT, state.settings.WildcatDir});
  const std::optional<RunJournal> earlier = ReadJournal(state.dos, path);
  RunJournal journal = MakeJournal(state, earlier);
  WriteJournal(state.dos, path, journal);
  if (unitDone) unitDone("journal");
  StartRecord(state, journal);
  CarryOut(state, journal, path, unitDone);
}

EarlierRun OfferEarlierRun(RunState& state) {
  const std::string path = JournalOf(state);
  RemoveUnfinishedJournal(state, path);
  std::optional<RunJournal> journal = ReadJournal(state.dos, path);
  if (!journal || (journal->complete && !journal->undoing)) return EarlierRun::kNone;
  RestoreRun(state, *journal);
  // No other program may have the board's files open while they change.
  if (!CheckBoardFree(state)) return Declined(state, journal->undoing ? CutShort::kUndo : CutShort::kFinishable);
  if (journal->undoing) {
    if (!Ask(state, {"The last undo did not finish."}, "Finish it now (Y/N)", 'Y'))
      return Declined(state, CutShort::kUndo);
    HoldSignals(state);
    CarryOutUndo(state, *journal, path);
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
    if (!Ask(state, lines, "Undo the last run (Y/N)", 'N')) return Declined(state, CutShort::kUndoOnly);
    HoldSignals(state);
    CarryOutUndo(state, *journal, path);
    return EarlierRun::kUndone;
  }
  if (!Ask(state, {"The last run did not finish.", "It had reached " + Reached(*journal) + "."},
           "Finish it now (Y/N)", 'Y'))
    return Declined(state, CutShort::kFinishable);
  HoldSignals(state);
  CarryOut(state, *journal, path);
  return EarlierRun::kFinished;
}

bool UndoLastRun(RunState& state) {
  const std::string path = JournalOf(state);
  RemoveUnfinishedJournal(state, path);
  std::optional<RunJournal> journal = ReadJournal(state.dos, path);
  if (!journal) {
    Tell(state, {"There is no run to undo."});
    return false;
  }
  if (!journal->undoKept) {
    Tell(state, {"The last run cannot be undone: there", "was no room on the disk for its undo data."});
    return false;
  }
  RestoreRun(state, *journal);
  if (!CheckBoardFree(state)) return false;
  std::vector<std::string> lines = UndoLines(*journal);
  if (!journal->complete) lines.insert(lines.begin(), "The last run did not finish.");
  if (!Ask(state, lines, "Undo the last run (Y/N)", 'N')) return false;
  HoldSignals(state);
  CarryOutUndo(state, *journal, path);
  return true;
}

}  // namespace shell
