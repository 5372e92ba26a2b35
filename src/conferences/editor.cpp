#include "conferences/editor.h"

#include <algorithm>

#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "screen/keys.h"
#include "screen/windows.h"

namespace conferences {

namespace {

constexpr std::size_t kTagSlots = 99;

// Items shown: the board's count, but never more than the list holds.
uint16_t ItemCount(const BoardConferences& board) {
  return static_cast<uint16_t>(std::min<std::size_t>(board.ConfCount, board.ConfList.size()));
}

bool IsItem(const BoardConferences& board, uint16_t item) { return item >= 1 && item <= board.ConfList.size(); }

// Takes the node in slot s (from 1) out of the table; later tags move down.
void Untag(TagTable& table, std::size_t s) {
  table.Slot[s - 1]->Tagged = false;
  for (std::size_t i = s; i < table.Count; ++i) table.Slot[i - 1] = table.Slot[i];
  table.Slot[table.Count - 1] = ConfIterator{};
  --table.Count;
}

// The editor's message window; false when it cannot be made or shown.
bool ShowMessage(screen::Screen& screen, std::string_view header, std::string_view text,
                 std::string_view secondText = {}) {
  screen::Window* window = screen::StatusWindow(screen, screen::kMessageBox, screen::kMessageStyle, header);
  if (window == nullptr) return false;
  screen::WriteLine(screen);
  screen::WriteLine(screen, text);
  screen::WriteLine(screen, secondText);
  screen::WriteLine(screen, std::string(28, ' ') + "Press any key.....");
  screen::WaitKey(screen);
  screen::CloseStatusWindow(screen, window);
  return true;
}

enum class ExitAnswer { kAbort, kStay, kNoWindow };

ExitAnswer AskExitQuestion(screen::Screen& screen) {
  screen::Window* window = screen::StatusWindow(screen, screen::kStatusBox, screen::kQuestionStyle, " Exit Request ");
  if (window == nullptr) return ExitAnswer::kNoWindow;
  screen::WriteCentred(screen, "All changes will be lost!", 2, screen::kErrorText);
  const bool abort = screen::AskYesNo(screen, "    Abort program (Y/N)", 4, 2, screen::kErrorBright, 'N');
  screen::CloseStatusWindow(screen, window);
  return abort ? ExitAnswer::kAbort : ExitAnswer::kStay;
}

void CloseListWindow(screen::Screen& screen, screen::Window* window) {
  screen::RemoveTopWindow(screen);
  screen::FreeWindow(screen, window);
}

// The pick list returns at once without a command when it has no items:
// Esc and F10 are then read here.
uint8_t CommandOfEmptyList(screen::Screen& screen) {
  for (;;) {
    const int key = screen::ReadKey(screen);
    if (key == screen::kKeyHangup) throw dos::ProgramEnd{1};
    if (key == screen::kKeyEsc) return screen::kCmdQuit;
    if (key == screen::kKeyF10) return screen::kCmdProcess;
  }
}

// One of the two toggles: mark is the one it sets, other the one it clears.
void ToggleMark(BoardConferences& board, EditorView& view, uint16_t item, bool ConfNode::*mark, bool ConfNode::*other) {
  if (!IsItem(board, item)) return;
  ConfIterator node = NodeAt(board.ConfList, item);
  if ((*node).*mark) {
    (*node).*mark = false;
    ++view.Position.Highlight;
    return;
  }
  (*node).*mark = true;
  (*node).*other = false;
  board.ChangesMade = true;
  const std::size_t s = TagSlotOf(board.TagTable, &*node);
  if (s != 0) {
    Untag(board.TagTable, s);
  } else {
    ++view.Position.Highlight;
  }
}

}  // namespace

std::string ItemText(BoardConferences& board, uint16_t item) {
  if (!IsItem(board, item)) return {};
  const ConfNode& node = *NodeAt(board.ConfList, item);
  const std::string number = dos::PadLeft(dos::Decimal(item - 1u) + ". ", 5, ' ');
  if (node.Deleted) return "(*D)" + number + node.Name.Str();
  if (node.Cleared) return "(*C)" + number;
  const std::size_t s = TagSlotOf(board.TagTable, &node);
  const std::string mark = s != 0 ? "(" + dos::PadLeft(dos::Decimal(s), 2, ' ') + ")" : "(  )";
  return mark + number + node.Name.Str();
}

void TagItem(screen::Screen& screen, BoardConferences& board, EditorView& view, uint16_t item) {
  board.ChangesMade = true;
  if (!IsItem(board, item)) return;
  ConfIterator node = NodeAt(board.ConfList, item);
  if (node->Deleted || node->Cleared) return;
  TagTable& table = board.TagTable;
  const std::size_t s = TagSlotOf(table, &*node);
  if (s != 0) {
    Untag(table, s);
  } else if (table.Count < kTagSlots) {
    table.Slot[table.Count++] = node;
    node->Tagged = true;
    ++view.Position.Highlight;
  } else {
    ShowMessage(screen, " Tagging Error! ", " Sorry, you will have to untag a previous selection.  Our tag limit is",
                " set at 99 areas.");
  }
}

void InsertTagged(screen::Screen& screen, BoardConferences& board, EditorView&, uint16_t item) {
  if (!IsItem(board, item)) return;
  ConfIterator position = NodeAt(board.ConfList, item);
  TagTable& table = board.TagTable;
  if (TagSlotOf(table, &*position) != 0) {
    ShowMessage(screen, " Insert Error! ", " Uh, I don't think I'll do that!   Please select another insert position.");
    return;
  }
  for (std::size_t i = 0; i < table.Count; ++i) {
    ConfIterator tagged = table.Slot[i];
    board.ConfList.splice(position, board.ConfList, tagged);
    tagged->Tagged = false;
  }
  ClearTagTable(table);
}

void ToggleDeleted(BoardConferences& board, EditorView& view, uint16_t item) {
  if (!board.DeletionsAllowed) return;
  ToggleMark(board, view, item, &ConfNode::Deleted, &ConfNode::Cleared);
}

void ToggleCleared(BoardConferences& board, EditorView& view, uint16_t item) {
  ToggleMark(board, view, item, &ConfNode::Cleared, &ConfNode::Deleted);
}

bool RunEditor(screen::Screen& screen, const screen::PickKeyTable& pickKeys, BoardConferences& board,
               EditorStart start) {
  screen::ShowMemory(screen);
  EditorView view;
  if (start == EditorStart::kResume) {
    view.Position = board.EditorPosition;
  } else {
    board.ChangesMade = false;
  }

  screen::Window* window = screen::NewWindow(screen, screen::kListBox, screen::kListStyle, "");
  if (window == nullptr) return true;

  const screen::ItemTextFn itemText = [&board](uint16_t item) { return ItemText(board, item); };
  const screen::PickColours colours;
  const int count = ItemCount(board);
  screen::ShowPickList(screen, window, itemText, count, colours, view.Position);
  if (!window->Shown) {
    // Nothing can be edited without the list: end as if it could not be made.
    screen::FreeWindow(screen, window);
    return true;
  }

  for (;;) {
    uint8_t command = screen::RunPickList(screen, window, itemText, count, colours, view.Position, pickKeys, true);
    if (command == screen::kCmdNone) command = CommandOfEmptyList(screen);
    const uint16_t highlight = static_cast<uint16_t>(view.Position.Highlight);
    switch (command) {
      case screen::kCmdProcess:
        board.EditorPosition = view.Position;
        CloseListWindow(screen, window);
        return true;
      case screen::kCmdQuit: {
        if (!board.ChangesMade) {
          CloseListWindow(screen, window);
          return false;
        }
        const ExitAnswer answer = AskExitQuestion(screen);
        if (answer != ExitAnswer::kStay) {
          CloseListWindow(screen, window);
          return false;
        }
        break;
      }
      case screen::kCmdTag: TagItem(screen, board, view, highlight); break;
      case screen::kCmdInsert:
        if (board.TagTable.Count > 0) {
          InsertTagged(screen, board, view, highlight);
          board.ChangesMade = true;
        } else if (!ShowMessage(screen, " Insert Error! ",
                                " You will have to tag something in order to do an insert!")) {
          CloseListWindow(screen, window);
          return false;
        }
        break;
      case screen::kCmdDelete: ToggleDeleted(board, view, highlight); break;
      case screen::kCmdClear: ToggleCleared(board, view, highlight); break;
      default: break;
    }
  }
}

}  // namespace conferences
