// The questions and notices of processing and the undo: the Y/N windows,
// the windows that only tell, and the refusals, whose lines are also the
// last words.
#pragma once

#include <string>
#include <vector>

#include "shell/journal.h"
#include "shell/journal_board.h"
#include "shell/last_words.h"
#include "shell/processing.h"
#include "shell/run_state.h"
#include "shell/undo.h"

namespace shell {

// At most this many files are named in a window.
inline constexpr std::size_t kListed = 5;

// The sysop leaves a cut run as it is: the last words say what state the
// board is in and how to end it.
EarlierRun Declined(RunState& state, CutShort cut);

// The lines, then the question; the answer (Enter gives the default).
bool Ask(RunState& state, const std::vector<std::string>& lines, const std::string& question, char defaultAnswer);
// The lines, then "Press any key...".
void Tell(RunState& state, const std::vector<std::string>& lines);

// A refusal's window, and the same lines as the last words: nothing was
// written, and why.
void Refuse(RunState& state, const std::vector<std::string>& lines);

// What the undo puts back, for its question.
std::vector<std::string> UndoLines(const RunJournal& journal);

// False, after a window listing them, when names the undo needs are
// missing or taken: nothing is changed then.
bool TellUndoProblems(RunState& state, const UndoCheck& check);

// The refusal of a journal that is not this board's.
void TellRefusedJournal(RunState& state, const JournalRefusal& refusal);

// The end of a run's work, when something Dorvane did not make kept a
// DORVANE.UND directory in place.
void TellForeignUndoData(RunState& state);

}  // namespace shell
