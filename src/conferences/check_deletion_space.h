#pragma once
#include "conferences/board_conferences.h"
#include "config/settings.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace conferences {
// Reads MAKEWILD.DAT's first record, sets ConfCount and InitialConfCount,
// reads NODEINFO.DAT's first record, refuses deletions when the user
// file's drive lacks room, and works out whether a run's undo data fit.
void CheckDeletionSpace(dos::Dos& dos, screen::Screen& screen, const config::Settings& settings,
                        BoardConferences& board);
// Works out again whether a run's undo data fit, as the disk is now.
void CheckUndoRoom(dos::Dos& dos, BoardConferences& board);
}  // namespace conferences
