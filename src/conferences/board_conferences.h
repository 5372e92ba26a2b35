// The board's conferences as a run loads them and the editor leaves them.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>

#include "conferences/board_settings.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "screen/pick_list.h"

namespace conferences {

struct BoardConferences {
  // The list's nodes come from pool (the run's memory pool).
  explicit BoardConferences(std::pmr::memory_resource* pool) : ConfList(pool) {}

  bool DeletionsAllowed = true;
  // The user file's drive has room for the undo data of a run.
  bool UndoFits = true;
  uint16_t ConfCount = 0;
  uint16_t InitialConfCount = 0;
  conferences::MakeWildRecord MakeWildRecord;
  std::array<uint8_t, nodeinfo::kRecordSize> NodeInfoRecord{};

  conferences::ConfList ConfList;
  conferences::TagTable TagTable;
  // Where the editor's list stood when it ended with Process.
  screen::PickPosition EditorPosition;
  bool ChangesMade = false;
  bool DeletionsMade = false;
};

}  // namespace conferences
