// The message-base step as a list of single-file moves, worked out before
// any file changes (message_planning.h) and then made (message_moves.h,
// which defines IsSetAside). Each move names the file's inode, so that a
// move can be told done or not done after a crash, and undone by moving it
// back. A file that the step deletes is moved into the DORVANE.UND
// directory beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

// What the status window shows while a move is made.
enum class MoveStage : uint8_t { kDeletion, kToTemporary, kToFinal };

struct MessageMove {
  std::string From, To;  // host paths in one directory (or its DORVANE.UND)
  uint64_t Inode = 0;
  uint16_t Conference = 0;  // position of the conference in the list, from 0
  MoveStage Stage = MoveStage::kDeletion;
};

// A move of a deleted or cleared conference's file into the DORVANE.UND
// beside it, rather than to another name of its directory.
bool IsSetAside(const MessageMove& move);

// A status text, shown before the move of that index (after the last move
// when it is the moves' count).
struct MessageShow {
  std::size_t Before = 0;
  uint16_t Conference = 0;
  MoveStage Stage = MoveStage::kDeletion;
};

struct MessagePlan {
  std::vector<MessageMove> Moves;
  std::vector<std::string> Directories;  // host directories the moves change
  // The texts in the order the two passes show them; when there are none,
  // each move's conference and stage are shown as it is made.
  std::vector<MessageShow> Shows;
};

}  // namespace board
