#include "board/disk_directories.h"
#include "board/message_moves.h"
#include "board/updaters.h"

namespace board {

void UpdateMessageBase(dos::Dos& dos, screen::Screen& screen, bool processing, const conferences::ConfList& list,
                       MoveMode mode) {
  CarryOutMessagePlan(dos, screen, processing, list, PlanMessageBase(dos, list), mode);
}

}  // namespace board
