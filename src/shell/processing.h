// Processing as one recorded run: the journal is written and flushed before
// any board file changes, each unit of work is marked done as it completes,
// and a run cut short is finished at the next start or undone on request.
#pragma once

#include <functional>
#include <string_view>

#include "shell/run_state.h"

namespace shell {

// Told the name of each unit of work as it completes: "journal" (written
// and on disk), "drop", "keep", each step by its name, "log" (the
// benchmark's clock).
using UnitDone = std::function<void(std::string_view unit)>;

// The edited list processed: journal, the originals kept, every step in
// order, the log. The caller holds the signals. False, after its window,
// when an earlier run's journal or undo data is not this board's or cannot
// be removed: nothing has been written then.
bool ProcessBoard(RunState& state, const UnitDone& unitDone = nullptr);

// Before processing, when the undo data would not fit on the disk: the
// operator's word that this run may go ahead without them.
bool ConfirmRunWithoutUndo(RunState& state);

// What the start found of an earlier run of this board.
enum class EarlierRun {
  kNone,      // nothing left to do: go on to the editor
  kFinished,  // a cut run was finished at the operator's word
  kUndone,    // a cut run (or undo) was undone at the operator's word
  kDeclined,  // the operator said no: nothing was written
};

// After the configuration is read: a run (or undo) that did not finish is
// offered for finishing; one whose files changed since, only for undoing.
EarlierRun OfferEarlierRun(RunState& state);

// `--undo`: puts the board back as it was before the last run, after the
// operator's Y. False when there is nothing to undo or the answer was N.
bool UndoLastRun(RunState& state);

}  // namespace shell
