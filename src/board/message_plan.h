// The message-base step as a list of single-file moves, worked out before
// any file changes. Each move names the file's inode, so that a move can be
// told done or not done after a crash, and undone by moving it back. A file
// that the step deletes is moved into the DORVANE.UND directory beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conferences/run_state.h"

namespace board {

// What the status window shows while a move is made.
enum class MoveStage : uint8_t { kDeletion, kToTemporary, kToFinal };

struct MessageMove {
  std::string from, to;  // host paths in one directory (or its DORVANE.UND)
  uint64_t inode = 0;
  uint16_t conference = 0;  // position of the conference in the list, from 0
  MoveStage stage = MoveStage::kDeletion;
};

// A move of a deleted or cleared conference's file into the DORVANE.UND
// beside it, rather than to another name of its directory.
bool IsSetAside(const MessageMove& move);

// A status text, shown before the move of that index (after the last move
// when it is the moves' count).
struct MessageShow {
  std::size_t before = 0;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;
};

struct MessagePlan {
  std::vector<MessageMove> moves;
  std::vector<std::string> directories;  // host directories the moves change
  // The texts in the order the two passes show them; when there are none,
  // each move's conference and stage are shown as it is made.
  std::vector<MessageShow> shows;
};

// The renumbering as two passes over the conferences: the files of deleted
// and cleared conferences first per conference, then each moved
// conference's files to temporary names, then to their final names. This
// is what the step does; the plan below reaches the same end by fewer
// moves. Raises the run-time error the step would end with (a file that is
// there but cannot be opened) before anything changes.
MessagePlan PlanTwoPasses(conferences::RunState& state);

// The same end as the two passes with the fewest moves: first every file
// that goes (into DORVANE.UND), then per directory each file once straight
// to its final name, along each chain of names from its free end; a cycle
// of names takes a temporary name for one of its files. The texts are
// those of the two passes, in their order.
MessagePlan PlanMessageBase(conferences::RunState& state);

// Makes the moves not made yet, with the step's status window and texts.
void CarryOutMessagePlan(conferences::RunState& state, const MessagePlan& plan);

// True when the file of the move of that index stands at the name one of
// its earlier moves takes it from: a cut run never made that move.
bool AtEarlierName(const MessagePlan& plan, std::size_t index);

// Moves every file of the plan back where it was, last move first.
// Returns how many files were moved back.
std::size_t UndoMessagePlan(conferences::RunState& state, const MessagePlan& plan);

}  // namespace board
