#pragma once
#include "conferences/board_conferences.h"
#include "config/settings.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace conferences {
// Reads WildcatDir + CONFDESC.DAT into the ConfList, in file order.
void LoadConfList(dos::Dos& dos, screen::Screen& screen, const config::Settings& settings, BoardConferences& board);
// Refuses, with an error window, a list that cannot be renumbered safely:
// more than 1000 conferences, or stored numbers that are not exactly the
// record positions. False: the run must end before the editor.
bool ConfListUsable(screen::Screen& screen, const BoardConferences& board);
}  // namespace conferences
