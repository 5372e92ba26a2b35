// The conference editor: tag, insert, delete, clear, process or quit.
#pragma once

#include <string>

#include "conferences/board_conferences.h"
#include "screen/pick_list.h"
#include "screen/screen.h"

namespace conferences {

// True for Process (F10), false for Quit (Esc). resume: the editor as it
// stood when it last ended with Process (highlight, page and ChangesMade;
// the list and its tags and marks are the run's own), after a refusal at
// F10; else it starts afresh.
enum class EditorStart { kFresh, kResume };
bool RunEditor(screen::Screen& screen, const screen::PickKeyTable& pickKeys, BoardConferences& board,
               EditorStart start = EditorStart::kFresh);

// The editor's operations, on the highlighted item (from 1). They may
// advance position.highlight; they never change position.first.
struct EditorView {
  screen::PickPosition Position;
};
std::string ItemText(BoardConferences& board, uint16_t item);
void TagItem(screen::Screen& screen, BoardConferences& board, EditorView& view, uint16_t item);
void InsertTagged(screen::Screen& screen, BoardConferences& board, EditorView& view, uint16_t item);
void ToggleDeleted(BoardConferences& board, EditorView& view, uint16_t item);
void ToggleCleared(BoardConferences& board, EditorView& view, uint16_t item);

}  // namespace conferences
