// The moves of a message plan made on disk through the DOS layer, and
// their undo.
#pragma once

#include <cstddef>

#include "board/message_plan.h"
#include "conferences/conf_list.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace board {

// How a run makes its moves: told by the step's caller, which knows the run.
struct MoveMode {
  // A file that goes is moved into the DORVANE.UND beside it, for the undo;
  // otherwise it is deleted.
  bool SetAside = false;
  // A run finished after a cut may find a move made already; a fresh run
  // has made none.
  bool Finishing = false;
};

// Makes the moves not made yet, with the step's status window and texts
// (processing: the run is processing, as screen::StepStatusWindow takes it).
void CarryOutMessagePlan(dos::Dos& dos, screen::Screen& screen, bool processing, const conferences::ConfList& list,
                         const MessagePlan& plan, MoveMode mode);

// True when the file of the move of that index stands at the name one of
// its earlier moves takes it from: a cut run never made that move.
bool AtEarlierName(const MessagePlan& plan, std::size_t index);

// Moves every file of the plan back where it was, last move first.
// Returns how many files were moved back.
std::size_t UndoMessagePlan(dos::Dos& dos, const MessagePlan& plan);

}  // namespace board
