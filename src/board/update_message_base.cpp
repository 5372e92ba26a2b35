#include "board/disk_directories.h"
#include "board/message_moves.h"
#include "board/updaters.h"

namespace board {

void UpdateMessageBase(conferences::RunState& state, MoveMode mode) {
  CarryOutMessagePlan(state, PlanMessageBase(state), mode);
}

}  // namespace board
