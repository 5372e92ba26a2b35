// The conference editor: tag, insert, delete, clear, process or quit.
#pragma once

#include <string>

#include "conferences/run_state.h"

namespace conferences {

// True for Process (F10), false for Quit (Esc). resume: the editor as it
// stood when it last ended with Process (highlight, page and ChangesMade;
// the list and its tags and marks are the run's own), after a refusal at
// F10; else it starts afresh.
enum class EditorStart { kFresh, kResume };
bool RunEditor(RunState& state, EditorStart start = EditorStart::kFresh);

// The editor's operations, on the highlighted item (from 1). They may
// advance position.highlight; they never change position.first.
struct EditorView {
  screen::PickPosition Position;
};
std::string ItemText(RunState& state, uint16_t item);
void TagItem(RunState& state, EditorView& view, uint16_t item);
void InsertTagged(RunState& state, EditorView& view, uint16_t item);
void ToggleDeleted(RunState& state, EditorView& view, uint16_t item);
void ToggleCleared(RunState& state, EditorView& view, uint16_t item);

}  // namespace conferences
