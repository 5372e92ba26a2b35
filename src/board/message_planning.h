// The message-base step worked out as moves before any file changes, from
// the conference list and what the directories hold: no file is touched,
// so a plan can be made of directories kept in memory.
#pragma once

#include "board/message_directory.h"
#include "board/message_plan.h"
#include "conferences/conf_list.h"

namespace board {

// The renumbering as two passes over the conferences: the files of deleted
// and cleared conferences first per conference, then each moved
// conference's files to temporary names, then to their final names. This
// is what the step does; the plan below reaches the same end by fewer
// moves. Raises the run-time error the step would end with (a file that is
// there but cannot be opened, a name in the way).
MessagePlan PlanTwoPasses(const conferences::ConfList& list, MessageDirectories& directories);

// The same end as the two passes with the fewest moves: first every file
// that goes (into DORVANE.UND), then per directory each file once straight
// to its final name, along each chain of names from its free end; a cycle
// of names takes a temporary name for one of its files. The texts are
// those of the two passes, in their order.
MessagePlan PlanMessageBase(const conferences::ConfList& list, MessageDirectories& directories);

}  // namespace board
