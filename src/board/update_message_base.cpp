#include "board/message_plan.h"
#include "board/updaters.h"

namespace board {

void UpdateMessageBase(conferences::RunState& state) { CarryOutMessagePlan(state, PlanMessageBase(state)); }

}  // namespace board
