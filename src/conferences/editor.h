// The conference editor: tag, insert, delete, clear, process or quit.
#pragma once

#include <string>

#include "conferences/run_state.h"

namespace conferences {

// True for Process (F10), false for Quit (Esc).
bool RunEditor(RunState& state);

// The editor's operations, on the highlighted item (from 1). They may
// advance position.highlight; they never change position.first.
struct EditorView {
  screen::PickPosition position;
};
std::string ItemText(RunState& state, uint16_t item);
void TagItem(RunState& state, EditorView& view, uint16_t item);
void InsertTagged(RunState& state, EditorView& view, uint16_t item);
void ToggleDeleted(RunState& state, EditorView& view, uint16_t item);
void ToggleCleared(RunState& state, EditorView& view, uint16_t item);

}  // namespace conferences
