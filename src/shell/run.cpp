#include "shell/run.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "conferences/check_deletion_space.h"
#include "conferences/editor.h"
#include "conferences/load_conf_list.h"
#include "config/read_configuration.h"
#include "dos/required_file.h"
#include "dos/run/keep.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "log/action_log.h"
#include "screen/keys.h"
#include "screen/terminal.h"
#include "screen/windows.h"
#include "shell/board_in_use.h"
#include "shell/last_words.h"
#include "shell/preflight.h"
#include "shell/processing.h"
#include "version.h"

namespace shell {

namespace {

struct KeyHelpText {
  const char* Text;
  uint8_t Attr;
};

constexpr KeyHelpText kKeyHelp[] = {
    {"Alt-C", 0x34},  {"-Clear  ", 0x30}, {"Alt-D", 0x34}, {"-Delete  ", 0x30},  {"Alt-I", 0x34},  {"-Insert  ", 0x30},
    {"SPACE-", 0x34}, {"Tag  ", 0x30},    {"F10", 0x34},   {"-Process  ", 0x30}, {"   ESC", 0x34}, {"-QUIT", 0x30},
};

constexpr const char* kClosingLine = "Thanks for using Dorvane v" DORVANE_VERSION "!";
constexpr const char* kErrorFileName = "Dorvane.err";
constexpr std::size_t kMaxText = 255;

// The run-time number given to an exception that is none of the program's own.
constexpr int kUnhandledException = 217;

enum class RunEnd { kClosing, kClosingAfterFailure };

void ReleaseSignalHold(RunState& state) {
  if (!state.Processing) return;
  state.Processing = false;
  screen::HoldSignals(false);
}

constexpr const char* kUndoComplete = "Undo is complete!";

// Every file is in its new state now: a signal that came meanwhile ends the
// run here, without waiting for a key nobody may press.
RunEnd EndRecordedWork(RunState& state, const char* completion) {
  ReleaseSignalHold(state);
  if (screen::PendingSignal() != 0) {
    state.EndingWords = CompletedLastWords(completion);
    throw dos::ProgramEnd{1};
  }
  ShowCompletion(state, completion);
  return RunEnd::kClosing;
}

// The board's conference list loaded for the editor (steps 11 to 13);
// false when it cannot be edited.
bool LoadBoard(RunState& state) {
  conferences::CheckDeletionSpace(state.Dos, state.Screen, state.Settings, state.Board);
  conferences::LoadConfList(state.Dos, state.Screen, state.Settings, state.Board);
  if (!conferences::ConfListUsable(state.Screen, state.Board)) return false;
  if (!CheckBoardFree(state)) return false;
  conferences::ClearTagTable(state.Board.TagTable);
  return true;
}

// Steps 10 to 17 of the run: configuration, loading, editor, processing.
RunEnd RunSteps(RunState& state) {
  const std::string configFile =
      state.ConfigFile.empty() ? state.ProgramDirectory + config::kConfigName : state.ConfigFile;
  std::vector<std::string> failedChecks;
  if (!config::ReadConfigurationFile(state.Screen, state.Dos, configFile, state.Settings, state.Board.DeletionsAllowed,
                                     &failedChecks)) {
    state.EndingWords =
        FailedChecksLastWords(dos::AbsoluteHostPath(dos::ResolvePath(state.Dos, configFile)), failedChecks);
    return RunEnd::kClosingAfterFailure;
  }
  // The board's lock first: an undo and the finishing of a cut run hold it too.
  if (!TakeBoard(state)) return RunEnd::kClosingAfterFailure;
  if (state.UndoRequested) {
    if (!UndoLastRun(state)) return RunEnd::kClosingAfterFailure;
    return EndRecordedWork(state, kUndoComplete);
  }
  switch (OfferEarlierRun(state)) {
    case EarlierRun::kNone: break;
    case EarlierRun::kDeclined: return RunEnd::kClosingAfterFailure;
    case EarlierRun::kFinished: return EndRecordedWork(state, kProcessComplete);
    case EarlierRun::kUndone: return EndRecordedWork(state, kUndoComplete);
  }
  if (!LoadBoard(state)) return RunEnd::kClosingAfterFailure;
  // A refusal at F10 that the sysop can remove goes back to the editor,
  // the edits kept; F10 then checks again.
  conferences::EditorStart start = conferences::EditorStart::kFresh;
  for (;;) {
    if (!conferences::RunEditor(state.Screen, state.PickKeys, state.Board, start)) return RunEnd::kClosing;
    if (!state.Board.ChangesMade) return RunEnd::kClosing;
    // The disk may have filled while the editor was open.
    conferences::CheckUndoRoom(state.Dos, state.Board);
    CheckProcessingInputs(state);
    if (!ConfirmRunWithoutUndo(state)) return RunEnd::kClosing;
    const BoardCheck check = CheckBoardBeforeProcessing(state);
    if (check == BoardCheck::kFree) break;
    if (check == BoardCheck::kLeave) return RunEnd::kClosingAfterFailure;
    start = conferences::EditorStart::kResume;
    if (check == BoardCheck::kReload) {
      // The edits were made on files that are no longer the board's.
      if (!TakeBoard(state) || !LoadBoard(state)) return RunEnd::kClosingAfterFailure;
      start = conferences::EditorStart::kFresh;
    }
  }

  // From here on the board's files are being rewritten: a hang-up or a
  // termination request waits until every file is in the new numbering.
  state.Processing = true;
  screen::HoldSignals(true);
  if (!ProcessBoard(state)) return RunEnd::kClosingAfterFailure;
  return EndRecordedWork(state, kProcessComplete);
}

void ShowClosing(RunState& state) {
  screen::Screen& screen = state.Screen;
  screen::NormalCursor(screen);
  screen::SetTextAttr(screen, state.SavedTextAttr);
  // The closing clears the whole screen, whatever window is current.
  screen.Wx1 = 1;
  screen.Wy1 = 1;
  screen.Wx2 = screen::kColumns;
  screen.Wy2 = screen::kRows;
  screen::ClearWindow(screen);
  screen::WriteLine(screen, kClosingLine);
  screen::Refresh(screen, true);
  state.LastWords = {kClosingLine};
  state.LastWords.insert(state.LastWords.end(), state.EndingWords.begin(), state.EndingWords.end());
}

dos::File OpenErrorFile(dos::Dos& dos) {
  dos::OpenResult file = dos::OpenForAppend(dos, kErrorFileName);
  if (!file) file = dos::CreateFile(dos, kErrorFileName);
  if (!file) {
    const dos::OpenFailure& failed = file.Failure;
    dos::RaiseRunTimeError(dos::RunTimeCodeForCreate(failed.Error),
                           {"create", failed.Error, dos::AbsoluteHostPath(failed.HostPath)});
  }
  return std::move(*file);
}

// The directory holds the file, or is the DORVANE.UND beside it.
bool EnclosingDirectory(const std::string& directory, const std::string& file) {
  const std::string parent(dos::DirectoryPart(file, dos::kHostSeparator));
  return dos::UpperText(directory + "/") == dos::UpperText(parent) ||
         dos::UpperText(directory) == dos::UpperText(parent + dos::kKeepDirectoryName);
}

// FatalError's last words: the file its message names, found on the host
// as the failed open found it, with the system's reason when that open was
// of this file.
LastWords FatalErrorLastWordsFor(const RunState& state, std::string_view message, const dos::OpenFailure& failed) {
  std::string hostPath;
  std::string refused;
  int reason = 0;
  if (message.starts_with(dos::kOpeningError)) {
    const std::string_view dosPath = message.substr(dos::kOpeningError.size());
    const std::string resolved = dos::ResolvePath(state.Dos, dosPath);
    // A path on a drive letter that no DRIVE line maps is on no host file.
    if (resolved.empty() && dosPath.size() >= 2 && dosPath[1] == ':') {
      return FatalErrorLastWords(
          message, "none: drive " + std::string(dosPath.substr(0, 2)) + " has no DRIVE line in DORVANE.CFG", 0,
          dos::AbsoluteHostPath(dos::ResolvePath(state.Dos, kErrorFileName)));
    }
    hostPath = dos::AbsoluteHostPath(resolved);
    const std::string failedPath = failed.HostPath.empty() ? std::string() : dos::AbsoluteHostPath(failed.HostPath);
    if (!failedPath.empty() && dos::UpperText(failedPath) == dos::UpperText(hostPath)) {
      hostPath = failedPath;
      reason = failed.Error;
    } else if (!failedPath.empty() && EnclosingDirectory(failedPath, hostPath)) {
      // The file is usable, but the directory it lies in (or its
      // DORVANE.UND) takes no new names.
      refused = failedPath;
      reason = failed.Error;
    }
  }
  return FatalErrorLastWords(message, hostPath, reason,
                             dos::AbsoluteHostPath(dos::ResolvePath(state.Dos, kErrorFileName)), refused);
}

// The top level's report: each way of ending shown on the screen, or
// (for an end without a notice) as the last words.
class ScreenReport final : public dos::ErrorReport {
 public:
  explicit ScreenReport(RunState& state) : state_(state) {}

  void RunTimeNotice(const dos::RunTimeError& error) override { ShowRunTimeNotice(state_, error); }
  void FatalError(std::string_view message, const dos::OpenFailure& failure) override {
    ReportFatalError(state_, message, failure);
  }
  void Ended(const dos::ProgramEnd&) override {
    // A termination request held while the files were written ends here.
    if (const int signalNumber = screen::PendingSignal()) {
      state_.LastWords = state_.EndingWords;
      state_.LastWords.emplace_back(screen::TerminationLastWords(signalNumber));
    }
  }
  void FileUnreadable(const std::string& hostPath, int systemError) override {
    state_.LastWords = UnreadableConfigurationLastWords(state_.ConfigSearched, hostPath, systemError);
    // Never read from the current directory: one there is likely meant.
    const std::string here = dos::AbsoluteHostPath(dos::ResolvePath(state_.Dos, config::kConfigName));
    const std::vector<std::string>& searched = state_.ConfigSearched;
    if (!state_.ConfigGiven && dos::FileExists(state_.Dos, config::kConfigName) &&
        std::find(searched.begin(), searched.end(), here) == searched.end())
      state_.LastWords.push_back(
          "  A DORVANE.CFG in the current directory is not read without -c: "
          "dorvane -c ./DORVANE.CFG");
  }

 private:
  RunState& state_;
};

// Shows how the run ended and gives the exit code. A failure inside the
// report (the error file cannot be written, say) is shown as the run-time
// error it is.
int ReportEnd(RunState& state, const dos::Error& error) {
  ScreenReport report(state);
  state.LastWords.clear();
  try {
    error.Report(report);
    return error.ExitCode();
  } catch (const dos::RunTimeError& failure) {
    // What the report had said of the error before it failed comes first.
    const LastWords original = state.LastWords;
    try {
      ShowRunTimeNotice(state, failure);
    } catch (...) {
      // The notice of the report's own failure cannot be shown either (a
      // hang-up in its key wait, no memory left): its number is still the
      // exit code, and nothing is left to show anything on.
    }
    if (!original.empty()) state.LastWords = ReportFailedLastWords(original, failure);
    return failure.Code;
  } catch (const dos::ProgramEnd& end) {
    return end.Code;
  } catch (...) {
    // A failure of none of the program's own kinds while reporting: the
    // screen is in no state to show a second notice.
    return kUnhandledException;
  }
}

// Held while the run's steps go on: however they end, the signal hold that
// processing took is released before the end is reported.
class SignalHoldRelease {
 public:
  explicit SignalHoldRelease(RunState& state) : state_(state) {}
  SignalHoldRelease(const SignalHoldRelease&) = delete;
  SignalHoldRelease& operator=(const SignalHoldRelease&) = delete;
  ~SignalHoldRelease() { ReleaseSignalHold(state_); }

 private:
  RunState& state_;
};

// Held for the whole run: what the run left on the screen ("Error!!!!!", a
// notice, the closing) reaches the terminal before the program ends, the
// cursor standing where the program's output ended, as the shell will write
// from there. Windows that an ending step left open stay on the screen;
// only their memory goes back.
class ScreenHandBack {
 public:
  explicit ScreenHandBack(RunState& state) : state_(state) {}
  ScreenHandBack(const ScreenHandBack&) = delete;
  ScreenHandBack& operator=(const ScreenHandBack&) = delete;
  ~ScreenHandBack() {
    try {
      screen::NormalCursor(state_.Screen);
      screen::Refresh(state_.Screen, true);
    } catch (...) {
      // A destructor: the terminal cannot take the last screen (it has gone
      // away). The exit code is settled already and the terminal is put
      // back by its own owner; nothing is left to report this on.
    }
    // FreeWindow takes each off the stack, bottom first; counted, as one
    // that cannot be freed (no pool) stays.
    std::vector<screen::Window*>& stack = state_.Screen.Stack;
    for (std::size_t left = stack.size(); left > 0 && !stack.empty(); --left)
      screen::FreeWindow(state_.Screen, stack.front());
  }

 private:
  RunState& state_;
};

}  // namespace

std::string ErrorFileLine(const dos::Date& date, std::string_view message) {
  return dos::MonthDayYear(date) + "  " + std::string(message.substr(0, kMaxText));
}

std::vector<std::string> RunTimeNoticeLines(const dos::RunTimeError& error) {
  const std::string blank(37, ' ');
  return {
      blank,
      "  Please write this down and report  ",
      "  the info to KESTRAVEL BBS as soon  ",
      "  as you have the chance!            ",
      blank,
      "  Address = " + dos::Decimal(error.Segment) + ":" + dos::Decimal(error.Offset) + "         ",
      "     Code = " + dos::Decimal(static_cast<uint64_t>(error.Code)) + "              ",
      blank,
      " Press any key when finished.....    ",
  };
}

void DrawMainScreen(RunState& state) {
  screen::Screen& screen = state.Screen;
  screen::SetShadows(screen, true);

  screen::SetTextAttr(screen, 0x1F);
  screen::SetFillCharOnce(screen, 0xB1);
  screen::ClearWindow(screen);

  screen::SetTextAttr(screen, 0x30);
  screen::GotoXY(screen, 1, 1);
  screen::ClearToEndOfRow(screen);
  screen::WriteText(screen, " Dorvane v" DORVANE_VERSION);

  screen::GotoXY(screen, 1, screen::kRows);
  screen::ClearToEndOfRow(screen);
  screen::GotoXY(screen, 3, screen::kRows);
  for (const KeyHelpText& help : kKeyHelp) {
    screen::SetTextAttr(screen, help.Attr);
    screen::WriteText(screen, help.Text);
  }

  screen::SetTextAttr(screen, 0x1F);
  screen::ShowMemory(screen);
}

void ShowCompletion(RunState& state, std::string_view text) {
  screen::Screen& screen = state.Screen;
  screen::Window* window =
      screen::StatusWindow(screen, screen::kStatusBox, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) return;
  screen::WriteCentred(screen, text, 2, screen::kStatusText);
  screen::WriteCentred(screen, "Press any key...", 4, screen::kStatusText);
  screen::WaitKey(screen);
  screen::CloseStatusWindow(screen, window);
}

void ReportFatalError(RunState& state, std::string_view message, const dos::OpenFailure& failure) {
  screen::Screen& screen = state.Screen;
  message = message.substr(0, kMaxText);
  state.LastWords = FatalErrorLastWordsFor(state, message, failure);
  {
    dos::File file = OpenErrorFile(state.Dos);
    dos::TextWriter writer = dos::MakeTextWriter(file);
    dos::WriteLine(writer, ErrorFileLine(dos::Today(), message));
    dos::FlushWriter(writer);
    dos::Close(file);
  }

  screen::ShowErrorNotice(screen, screen::kErrorBox, {message}, screen::kErrorBright);

  // The caller's status window, if it had one, is current again.
  screen::SetTextAttr(screen, state.SavedTextAttr);
  screen::ClearWindow(screen);
  screen::WriteLine(screen);
  screen::WriteLine(screen, "See DORVANE.ERR for error message!");
  screen::WriteLine(screen);
  screen::NormalCursor(screen);
  screen::Refresh(screen, true);
}

void ShowRunTimeNotice(RunState& state, const dos::RunTimeError& error) {
  state.LastWords = RunTimeErrorLastWords(error);
  screen::Screen& screen = state.Screen;
  screen::SetTextAttr(screen, 0x0E);
  screen::WriteLine(screen);
  for (const std::string& line : RunTimeNoticeLines(error)) screen::WriteLine(screen, line);
  screen::Refresh(screen, true);
  if (screen.Backend != nullptr) screen.Backend->DiscardPendingKeys();
  screen::WaitKey(screen);
}

namespace {

int RunToEnd(RunState& state) {
  try {
    const SignalHoldRelease release(state);
    state.SavedTextAttr = state.Screen.Backend != nullptr ? state.Screen.Backend->StartAttribute() : 0x07;
    screen::HideCursor(state.Screen);
    DrawMainScreen(state);
    screen::BindPickKey(state.PickKeys, 16, 1, screen::AltKey('D'), screen::kKeyNone);
    screen::BindPickKey(state.PickKeys, 0, 1, screen::AltKey('F'), screen::kKeyNone);

    const RunEnd end = RunSteps(state);
    ShowClosing(state);
    return end == RunEnd::kClosing ? 0 : 1;
  } catch (const dos::Error& error) {
    return ReportEnd(state, error);
  } catch (const std::bad_alloc&) {
    return ReportEnd(state, dos::RunTimeError{dos::kHeapOverflow, 0, 0});
  } catch (...) {
    return ReportEnd(state, dos::RunTimeError{kUnhandledException, 0, 0});
  }
}

}  // namespace

int RunDorvane(RunState& state) {
  const ScreenHandBack handBack(state);
  return RunToEnd(state);
}

}  // namespace shell
