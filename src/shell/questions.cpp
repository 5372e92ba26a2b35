/*
 * Draws the windows that ask or tell something around processing and the undo, and sets the lines
 * that outlive the screen in state.EndingWords. Ask and Tell size their window by the number of
 * lines, write from row 2 down, wait for a key and close it again. Refusals go through Refuse,
 * which replaces EndingWords, while Declined adds to them.
 */
#include "shell/questions.h"

#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "screen/terminal.h"
#include "screen/windows.h"
#include "shell/board_in_use.h"
#include "shell/carry_out.h"

namespace shell {

namespace {

constexpr screen::Box kAskBox{14, 7, 66, 17};
// Columns between the borders: 66 - 14 - 1 = 51.
constexpr int kAskWidth = kAskBox.X2 - kAskBox.X1 - 1;
// Counted inside the window: 17 - 7 - 2 = 8.
constexpr int kAskLastRow = kAskBox.Y2 - kAskBox.Y1 - 2;  // the question, or the key prompt

// Cuts from the front, so that a long path keeps its file name. The limit is 49 characters: a
// longer text becomes "..." and its last 46.
std::string Fit(const std::string& text) {
  if (static_cast<int>(text.size()) <= kAskWidth - 2) return text;
  return "..." + text.substr(text.size() - static_cast<std::size_t>(kAskWidth - 5));
}

// The window for that many lines above its question or key prompt: the
// usual one, made taller round the screen's middle for more lines.
screen::Box AskBoxFor(std::size_t lines) {
  // Six lines fill rows 2 to 7, just above the question in row 8. Seven lines need a height of 12,
  // which on 25 rows gives a box from row 7 to 18 with the question in row 9.
  constexpr std::size_t kUsualLines = kAskLastRow - 2;
  if (lines <= kUsualLines) return kAskBox;
  const int height = static_cast<int>(lines) + 5;
  const int top = (screen::kRows - height) / 2 + 1;
  return {kAskBox.X1, top, kAskBox.X2, top + height - 1};
}

}  // namespace

// Appends, so the lines of a refusal shown just before (an undo that cannot be made) stay ahead of
// these. The fixed result lets a caller return this call directly.
EarlierRun Declined(RunState& state, CutShort cut) {
  const LastWords words = CutShortLastWords(cut, RunCommand(state));
  state.EndingWords.insert(state.EndingWords.end(), words.begin(), words.end());
  return EarlierRun::kDeclined;
}

bool Ask(RunState& state, const std::vector<std::string>& lines, const std::string& question, char defaultAnswer) {
  screen::Screen& screen = state.Screen;
  const screen::Box box = AskBoxFor(lines.size());
  screen::Window* window = screen::StatusWindow(screen, box, screen::kStatusStyle, screen::kStatusHeader);
  // Without a window there is no answer to act on, so the run ends here; Tell, which needs none,
  // just returns.
  if (window == nullptr) dos::RaiseRunTimeError(dos::kHeapOverflow);
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  // Centres the question with four more columns: "Undo the last run (Y/N)" has 23 characters, so
  // (51 - 23 - 4) / 2 + 1 = 13.
  const int column = (kAskWidth - static_cast<int>(question.size()) - 4) / 2 + 1;
  // The row comes from the box in use, not kAskLastRow, as a taller box has its question lower.
  const bool yes = screen::AskYesNo(screen, question, box.Y2 - box.Y1 - 2, column, 0x1E, defaultAnswer);
  screen::HideCursor(screen);
  screen::CloseStatusWindow(screen, window);
  return yes;
}

void Tell(RunState& state, const std::vector<std::string>& lines) {
  screen::Screen& screen = state.Screen;
  const screen::Box box = AskBoxFor(lines.size());
  screen::Window* window = screen::StatusWindow(screen, box, screen::kStatusStyle, screen::kStatusHeader);
  if (window == nullptr) return;
  int row = 2;
  for (const std::string& line : lines) screen::WriteCentred(screen, Fit(line), row++, screen::kStatusText);
  screen::WriteCentred(screen, "Press any key...", box.Y2 - box.Y1 - 2, screen::kStatusText);
  screen::WaitKey(screen);
  screen::CloseStatusWindow(screen, window);
}

std::vector<std::string> UndoLines(const RunJournal& journal) {
  std::vector<std::string> lines = {"The run of " + dos::MonthDayYear(journal.Date) + " is undone by putting back",
                                    dos::Decimal(static_cast<uint64_t>(FilesToPutBack(journal))) + " files."};
  const std::vector<std::string> back = ComingBack(journal);
  if (back.empty()) {
    lines.push_back("No conference comes back.");
  } else {
    lines.push_back(back.size() == 1 ? "1 conference comes back:"
                                     : dos::Decimal(static_cast<uint64_t>(back.size())) + " conferences come back:");
    std::string names;
    // One line however many names there are, so the window does not grow with them; when drawn,
    // Fit keeps the end of a long list.
    for (const std::string& name : back) names += (names.empty() ? "" : ", ") + name;
    lines.push_back(names);
  }
  return lines;
}

// Assigns rather than appends: the refusal becomes the whole of the ending words, dropping earlier
// ones.
void Refuse(RunState& state, const std::vector<std::string>& lines) {
  ShowRefusal(state.Screen, lines);
  state.EndingWords = lines;
}

// Shows no window when there are no problems. With seven, five are named and "and 2 more" follows;
// the subtraction cannot wrap, as it is made only above kListed.
bool TellUndoProblems(RunState& state, const UndoCheck& check) {
  const std::vector<std::string>& problems = check.Problems;
  if (problems.empty()) return true;
  std::vector<std::string> lines = {"The last run cannot be undone: these files", "are missing or in the way:"};
  for (std::size_t i = 0; i < problems.size() && i < kListed; ++i) lines.push_back(problems[i]);
  if (problems.size() > kListed) lines.push_back("and " + dos::Decimal(problems.size() - kListed) + " more");
  lines.push_back("Nothing was changed.");
  Refuse(state, lines);
  return false;
}

void TellRefusedJournal(RunState& state, const JournalRefusal& refusal) {
  Refuse(state, {refusal.AnotherBoard ? "DORVANE.JNL belongs to another board:"
                                      : "DORVANE.JNL names a file outside this board:",
                 refusal.Path, "Nothing has been written. To go on, move it aside",
                 "(its run can then be neither finished nor undone):", JournalOf(state)});
}

// Uses Tell, not Refuse: the work is already done, so the ending words must not turn into a
// refusal.
void TellForeignUndoData(RunState& state) {
  if (state.ForeignUndoData.empty()) return;
  std::vector<std::string> lines = {"These DORVANE.UND directories stay: they",
                                    "hold files Dorvane did not put there:"};
  for (std::size_t i = 0; i < state.ForeignUndoData.size() && i < kListed; ++i)
    lines.push_back(state.ForeignUndoData[i]);
  Tell(state, lines);
}

// Enter alone means N, so a run that cannot be undone needs an explicit Y. RunSteps calls
// CheckUndoRoom shortly before, as room may have gone while the editor was open.
bool ConfirmRunWithoutUndo(RunState& state) {
  if (state.Board.UndoFits) return true;
  return Ask(
      state,
      {"There is no room on the disk for the", "undo data of this run: it cannot be undone", "with dorvane --undo."},
      "Process it anyway (Y/N)", 'N');
}

}  // namespace shell
