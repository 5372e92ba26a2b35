#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conferences/conference_fixture.h"
#include "conferences/editor.h"
#include "dos/run_time_error.h"
#include "screen/keys.h"

namespace {

using screen::AltKey;
using support::CellAt;
using support::RowText;

class EditorTest : public conftest::ConferenceTest {
 protected:
  void SetUp() override {
    ConferenceTest::SetUp();
    // As the run sequence binds them at start.
    screen::BindPickKey(state->PickKeys, screen::kCmdDelete, 1, AltKey('D'), screen::kKeyNone);
    screen::BindPickKey(state->PickKeys, screen::kCmdNone, 1, AltKey('F'), screen::kKeyNone);
  }

  conferences::ConfNode& Node(uint16_t item) { return *conferences::NodeAt(state->Board.ConfList, item); }

  bool AnySnapshotShows(const std::string& text) const {
    for (const screen::CellBuffer& cells : backend.snapshots) {
      for (int y = 1; y <= screen::kRows; ++y) {
        if (RowText(cells, y).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  conferences::EditorView view;
};

TEST_F(EditorTest, ItemTexts) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(std::string(1, static_cast<char>('A' + i)) + "name");
  FillList(names);
  state->Board.TagTable.Slot[0] = conferences::NodeAt(state->Board.ConfList, 5);
  state->Board.TagTable.Slot[1] = conferences::NodeAt(state->Board.ConfList, 2);
  state->Board.TagTable.Count = 2;
  Node(3).Deleted = true;
  Node(4).Cleared = true;
  struct Case {
    uint16_t item;
    std::string text;
  };
  const Case cases[] = {
      {1, "(  )  0. Aname"}, {2, "( 2)  1. Bname"}, {3, "(*D)  2. Cname"},
      {4, "(*C)  3. "},      {5, "( 1)  4. Ename"}, {12, "(  ) 11. Lname"},
  };
  for (const Case& c : cases) EXPECT_EQ(conferences::ItemText(state->Board, c.item), c.text) << c.item;
}

TEST_F(EditorTest, ItemTextNumberIsNotCutPastFiveCharacters) {
  std::vector<std::string> names(1001, "x");
  FillList(names);
  EXPECT_EQ(conferences::ItemText(state->Board, 1000), "(  )999. x");
  EXPECT_EQ(conferences::ItemText(state->Board, 1001), "(  )1000. x");
}

TEST_F(EditorTest, InsertMovesTheTagsInTagOrder) {
  FillList({"A", "B", "C", "D", "E"});
  view.Position.Highlight = 5;
  conferences::TagItem(state->Screen, state->Board, view, 5);
  EXPECT_EQ(view.Position.Highlight, 6);  // advanced past the end
  conferences::TagItem(state->Screen, state->Board, view, 2);
  view.Position.Highlight = 4;
  conferences::InsertTagged(state->Screen, state->Board, view, 4);
  EXPECT_EQ(Names(), "A C E B D");
  EXPECT_EQ(state->Board.TagTable.Count, 0u);
  EXPECT_EQ(view.Position.Highlight, 4);
  EXPECT_EQ(Node(4).Name.Str(), "B");
  for (const conferences::ConfNode& node : state->Board.ConfList) EXPECT_FALSE(node.Tagged);
}

TEST_F(EditorTest, InsertInFrontOfTheFirstNode) {
  FillList({"A", "B", "C"});
  conferences::TagItem(state->Screen, state->Board, view, 3);
  conferences::InsertTagged(state->Screen, state->Board, view, 1);
  EXPECT_EQ(Names(), "C A B");
}

TEST_F(EditorTest, InsertOnATaggedPositionRefuses) {
  FillList({"A", "B", "C"});
  conferences::TagItem(state->Screen, state->Board, view, 1);
  conferences::TagItem(state->Screen, state->Board, view, 3);
  backend.keys = {'x'};
  conferences::InsertTagged(state->Screen, state->Board, view, 3);
  EXPECT_EQ(Names(), "A B C");
  EXPECT_EQ(state->Board.TagTable.Count, 2u);
  ASSERT_EQ(backend.snapshots.size(), 1u);
  const screen::CellBuffer& cells = backend.snapshots[0];
  const std::string text = " Uh, I don't think I'll do that!   Please select another insert position.";
  EXPECT_EQ(RowText(cells, 10, 4, static_cast<int>(text.size())), text);
  EXPECT_EQ(RowText(cells, 8, 3 + (75 - 15) / 2, 15), " Insert Error! ");
  // The text fills the inside's 73 columns: its last character takes the
  // cursor to the next row, so both line ends leave empty rows below it.
  EXPECT_EQ(text.size(), 73u);
  EXPECT_EQ(RowText(cells, 11, 4, 73), std::string(73, ' '));
  EXPECT_EQ(RowText(cells, 12, 4, 73), std::string(73, ' '));
  EXPECT_EQ(RowText(cells, 13, 4, 46), std::string(28, ' ') + "Press any key.....");
  EXPECT_EQ(CellAt(cells, 4, 10).Attr, 0x4E);
  EXPECT_TRUE(state->Screen.Stack.empty());
}

TEST_F(EditorTest, TagLimitIs99) {
  std::vector<std::string> names(100, "n");
  FillList(names);
  for (uint16_t item = 1; item <= 99; ++item) conferences::TagItem(state->Screen, state->Board, view, item);
  ASSERT_EQ(state->Board.TagTable.Count, 99u);
  EXPECT_EQ(conferences::ItemText(state->Board, 99), "(99) 98. n");
  view.Position.Highlight = 100;
  backend.keys = {'x'};
  conferences::TagItem(state->Screen, state->Board, view, 100);
  EXPECT_EQ(state->Board.TagTable.Count, 99u);
  EXPECT_FALSE(Node(100).Tagged);
  EXPECT_EQ(view.Position.Highlight, 100);
  ASSERT_EQ(backend.snapshots.size(), 1u);
  const screen::CellBuffer& cells = backend.snapshots[0];
  EXPECT_EQ(RowText(cells, 8, 3 + (75 - 16) / 2, 16), " Tagging Error! ");
  EXPECT_EQ(RowText(cells, 9, 4, 73), std::string(73, ' '));
  const std::string first = " Sorry, you will have to untag a previous selection.  Our tag limit is";
  EXPECT_EQ(RowText(cells, 10, 4, static_cast<int>(first.size())), first);
  EXPECT_EQ(RowText(cells, 11, 4, 17), " set at 99 areas.");
  EXPECT_EQ(RowText(cells, 12, 4, 46), std::string(28, ' ') + "Press any key.....");
}

TEST_F(EditorTest, UntagRenumbersTheLaterTags) {
  FillList({"A", "B", "C", "D"});
  conferences::TagItem(state->Screen, state->Board, view, 1);
  conferences::TagItem(state->Screen, state->Board, view, 2);
  conferences::TagItem(state->Screen, state->Board, view, 3);
  view.Position.Highlight = 1;
  conferences::TagItem(state->Screen, state->Board, view, 1);
  EXPECT_EQ(view.Position.Highlight, 1);
  EXPECT_EQ(state->Board.TagTable.Count, 2u);
  EXPECT_FALSE(Node(1).Tagged);
  EXPECT_EQ(conferences::ItemText(state->Board, 1), "(  )  0. A");
  EXPECT_EQ(conferences::ItemText(state->Board, 2), "( 1)  1. B");
  EXPECT_EQ(conferences::ItemText(state->Board, 3), "( 2)  2. C");
}

TEST_F(EditorTest, TogglesAndChangesMade) {
  enum Op { kTag, kDelete, kClear };
  enum Start { kPlain, kTaggedFirst, kTaggedSecond, kDeleted, kCleared };
  struct Case {
    const char* what;
    Start start;
    Op op;
    bool deletionsAllowed;
    bool deleted, cleared, changesMade;
    int highlightStep;
    std::size_t tags;
  };
  const Case cases[] = {
      {"delete", kPlain, kDelete, true, true, false, true, 1, 0},
      {"undelete", kDeleted, kDelete, true, false, false, false, 1, 0},
      {"clear", kPlain, kClear, true, false, true, true, 1, 0},
      {"unclear", kCleared, kClear, true, false, false, false, 1, 0},
      {"clear replaces delete", kDeleted, kClear, true, false, true, true, 1, 0},
      {"delete replaces clear", kCleared, kDelete, true, true, false, true, 1, 0},
      {"delete a tagged one", kTaggedFirst, kDelete, true, true, false, true, 0, 1},
      {"clear a tagged one", kTaggedSecond, kClear, true, false, true, true, 0, 1},
      {"deletions refused", kPlain, kDelete, false, false, false, false, 0, 0},
      {"deletions refused, clear works", kPlain, kClear, false, false, true, true, 1, 0},
      {"tag a deleted one", kDeleted, kTag, true, true, false, true, 0, 0},
      {"tag a cleared one", kCleared, kTag, true, false, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state->Board.ConfList.clear();
    conferences::ClearTagTable(state->Board.TagTable);
    FillList({"A", "B", "C"});
    state->Board.DeletionsAllowed = c.deletionsAllowed;
    state->Board.ChangesMade = false;
    if (c.start == kTaggedFirst || c.start == kTaggedSecond) {
      conferences::EditorView ignored;
      if (c.start == kTaggedSecond) conferences::TagItem(state->Screen, state->Board, ignored, 3);
      conferences::TagItem(state->Screen, state->Board, ignored, 2);
      if (c.start == kTaggedFirst) conferences::TagItem(state->Screen, state->Board, ignored, 3);
      state->Board.ChangesMade = false;
    }
    Node(2).Deleted = c.start == kDeleted;
    Node(2).Cleared = c.start == kCleared;
    view.Position = {2, 1};
    if (c.op == kTag) conferences::TagItem(state->Screen, state->Board, view, 2);
    if (c.op == kDelete) conferences::ToggleDeleted(state->Board, view, 2);
    if (c.op == kClear) conferences::ToggleCleared(state->Board, view, 2);
    EXPECT_EQ(Node(2).Deleted, c.deleted);
    EXPECT_EQ(Node(2).Cleared, c.cleared);
    EXPECT_EQ(state->Board.ChangesMade, c.changesMade);
    EXPECT_EQ(view.Position.Highlight, 2 + c.highlightStep);
    EXPECT_EQ(view.Position.First, 1);
    EXPECT_EQ(state->Board.TagTable.Count, c.tags);
    if (c.tags == 1) {
      EXPECT_FALSE(Node(2).Tagged);
      EXPECT_EQ(conferences::ItemText(state->Board, 3), "( 1)  2. C");  // moved down into slot 1
    }
  }
}

TEST_F(EditorTest, DeleteThenUndeleteKeepsChangesMade) {
  FillList({"A", "B"});
  conferences::ToggleDeleted(state->Board, view, 1);
  view.Position.Highlight = 1;
  conferences::ToggleDeleted(state->Board, view, 1);
  EXPECT_FALSE(Node(1).Deleted);
  EXPECT_TRUE(state->Board.ChangesMade);
}

// --- The editor on the pick list ---

TEST_F(EditorTest, KeysReorderAsInTheExample) {
  FillList({"A", "B", "C", "D", "E"});
  // Right x4 to E, tag (highlight passes the end, back to 1), Right to B,
  // tag, Right to D, Alt-I, then F10.
  backend.keys = {screen::kKeyRight, screen::kKeyRight, screen::kKeyRight, screen::kKeyRight, screen::kKeySpace,
                  screen::kKeyRight, screen::kKeySpace, screen::kKeyRight, AltKey('I'), screen::kKeyF10};
  EXPECT_TRUE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_EQ(Names(), "A C E B D");
  EXPECT_TRUE(state->Board.ChangesMade);
  EXPECT_TRUE(backend.keys.empty());
  // The screen at the F10 key wait: item 4 (row 2, column 2) is B, highlighted.
  const screen::CellBuffer& cells = backend.snapshots.back();
  EXPECT_EQ(RowText(cells, 3, 2, 14), "(  )  0. A    ");
  EXPECT_EQ(RowText(cells, 3, 41, 10), "(  )  1. C");
  EXPECT_EQ(RowText(cells, 4, 2, 10), "(  )  2. E");
  EXPECT_EQ(RowText(cells, 4, 41, 10), "(  )  3. B");
  EXPECT_EQ(CellAt(cells, 41, 4).Attr, 0x70);
  EXPECT_EQ(CellAt(cells, 2, 3).Attr, 0x1F);
  EXPECT_TRUE(state->Screen.Stack.empty());
  // ShowMemory wrote the memory field before the list covered it.
  EXPECT_EQ(RowText(state->Screen.Cells, 24, 66, 9), " Memory: ");
}

TEST_F(EditorTest, TagMarksShowOnTheList) {
  FillList({"A", "B", "C"});
  state->Board.DeletionsAllowed = true;
  backend.keys = {screen::kKeySpace, AltKey('D'), AltKey('C'), screen::kKeyF10};
  EXPECT_TRUE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  const screen::CellBuffer& cells = backend.snapshots.back();
  EXPECT_EQ(RowText(cells, 3, 2, 10), "( 1)  0. A");
  EXPECT_EQ(RowText(cells, 3, 41, 10), "(*D)  1. B");
  EXPECT_EQ(RowText(cells, 4, 2, 39), "(*C)  2." + std::string(31, ' '));
}

TEST_F(EditorTest, EscWithoutChangesEndsAtOnce) {
  FillList({"A", "B"});
  backend.keys = {screen::kKeyEsc, 'y'};
  EXPECT_FALSE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_EQ(backend.keys.size(), 1u);
  EXPECT_FALSE(AnySnapshotShows(" Exit Request "));
  EXPECT_TRUE(state->Screen.Stack.empty());
}

TEST_F(EditorTest, ExitQuestionAnswers) {
  struct Case {
    int answer;
    bool quits;
  };
  const Case cases[] = {{'Y', true}, {'y', true}, {'N', false}, {'n', false}, {screen::kKeyEnter, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    state->Board.ConfList.clear();
    conferences::ClearTagTable(state->Board.TagTable);
    backend.snapshots.clear();
    FillList({"A", "B", "C"});
    // Tag A (highlight to B), Esc, the answer; F10 if still in the list.
    backend.keys = {screen::kKeySpace, screen::kKeyEsc, c.answer, screen::kKeyF10};
    EXPECT_EQ(conferences::RunEditor(state->Screen, state->PickKeys, state->Board), !c.quits);
    EXPECT_EQ(backend.keys.size(), c.quits ? 1u : 0u);
    EXPECT_TRUE(state->Screen.Stack.empty());
    // The question as it waited for its answer.
    ASSERT_GE(backend.snapshots.size(), 3u);
    const screen::CellBuffer& cells = backend.snapshots[2];
    EXPECT_EQ(RowText(cells, 9, 22 + (37 - 14) / 2, 14), " Exit Request ");
    EXPECT_EQ(CellAt(cells, 22, 9).Attr, 0x4F);
    const std::string warning = "All changes will be lost!";
    const int column = support::CentredColumn(22, 58, warning.size());
    EXPECT_EQ(RowText(cells, 11, column, 25), warning);
    EXPECT_EQ(CellAt(cells, column, 11).Attr, 0x4E);
    EXPECT_EQ(RowText(cells, 13, 24, 28), "    Abort program (Y/N) [N] ");
    if (!c.quits) {
      // Back in the list with the same highlight (item 2).
      EXPECT_EQ(CellAt(backend.snapshots.back(), 41, 3).Attr, 0x70);
    }
  }
}

TEST_F(EditorTest, AltDIgnoredWhenDeletionsAreRefused) {
  FillList({"A", "B"});
  state->Board.DeletionsAllowed = false;
  backend.keys = {AltKey('D'), AltKey('F'), screen::kKeyEsc};
  EXPECT_FALSE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));  // no question: nothing changed
  EXPECT_FALSE(Node(1).Deleted);
  EXPECT_FALSE(state->Board.ChangesMade);
  EXPECT_TRUE(backend.keys.empty());
}

TEST_F(EditorTest, InsertWithNothingTaggedShowsTheMessage) {
  FillList({"A", "B"});
  backend.keys = {AltKey('I'), 'x', screen::kKeyEsc};
  EXPECT_FALSE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_FALSE(state->Board.ChangesMade);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_TRUE(AnySnapshotShows(" Insert Error! "));
  EXPECT_TRUE(AnySnapshotShows(" You will have to tag something in order to do an insert!"));
  // The message window's rows: an empty one, the text, the second line end's
  // empty row, then the key prompt.
  bool found = false;
  for (const screen::CellBuffer& cells : backend.snapshots) {
    if (RowText(cells, 8).find(" Insert Error! ") == std::string::npos) continue;
    found = true;
    const std::string text = " You will have to tag something in order to do an insert!";
    EXPECT_EQ(RowText(cells, 9, 4, 73), std::string(73, ' '));
    EXPECT_EQ(RowText(cells, 10, 4, 73), text + std::string(73 - text.size(), ' '));
    EXPECT_EQ(RowText(cells, 11, 4, 73), std::string(73, ' '));
    EXPECT_EQ(RowText(cells, 12, 4, 73), std::string(28, ' ') + "Press any key....." + std::string(27, ' '));
    EXPECT_EQ(CellAt(cells, 32, 12).Attr, 0x4E);
  }
  EXPECT_TRUE(found);
}

TEST_F(EditorTest, ShowsNoMoreItemsThanTheListHolds) {
  struct Case {
    uint16_t confCount;
    int shown;
  };
  const Case cases[] = {{5, 3}, {2, 2}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confCount);
    state->Board.ConfList.clear();
    backend.snapshots.clear();
    FillList({"A", "B", "C"});
    state->Board.ConfCount = c.confCount;
    backend.keys = {screen::kKeyEnd, screen::kKeyF10};
    EXPECT_TRUE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
    const screen::CellBuffer& cells = backend.snapshots.back();
    EXPECT_EQ(RowText(cells, 4, 2, 10), c.shown >= 3 ? "(  )  2. C" : std::string(10, ' '));
    EXPECT_EQ(RowText(cells, 4, 41, 10), std::string(10, ' '));
  }
}

TEST_F(EditorTest, EmptyListStillAnswersEscAndF10) {
  state->Board.ConfCount = 0;
  backend.keys = {'x', screen::kKeySpace, screen::kKeyF10};
  EXPECT_TRUE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_FALSE(state->Board.ChangesMade);
  EXPECT_TRUE(state->Screen.Stack.empty());

  FillList({"A"});
  state->Board.ConfCount = 0;  // nodes, but a count of none: nothing to show
  backend.keys = {screen::kKeyEsc};
  EXPECT_FALSE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_TRUE(state->Screen.Stack.empty());
}

TEST_F(EditorTest, HangUpOnAnEmptyListEndsTheProgram) {
  state->Board.ConfCount = 0;
  EXPECT_THROW(conferences::RunEditor(state->Screen, state->PickKeys, state->Board), dos::ProgramEnd);
}

TEST_F(EditorTest, WindowsThatCannotOpenAnswerQuit) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int failingKey;
  };
  const Case cases[] = {
      {"exit question", {screen::kKeySpace, screen::kKeyEsc, screen::kKeyF10}, screen::kKeyEsc},
      {"insert message", {AltKey('I'), screen::kKeyF10}, AltKey('I')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state->Board.ConfList.clear();
    conferences::ClearTagTable(state->Board.TagTable);
    FillList({"A", "B"});
    bool failing = false;
    state->Pool.Fault = [&failing](std::size_t) { return failing; };
    const int failingKey = c.failingKey;
    backend.onKey = [&failing, failingKey](int key) { failing = failing || key == failingKey; };
    backend.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_FALSE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
    EXPECT_EQ(backend.keys.size(), 1u);  // the F10 was never read
    EXPECT_TRUE(state->Screen.Stack.empty());
    state->Pool.Fault = nullptr;
    backend.onKey = nullptr;
  }
}

TEST_F(EditorTest, NoListWindowAnswersProcessWithoutChanges) {
  FillList({"A"});
  state->Board.ChangesMade = true;
  state->Pool.Fault = [](std::size_t) { return true; };
  backend.keys = {screen::kKeySpace};
  EXPECT_TRUE(conferences::RunEditor(state->Screen, state->PickKeys, state->Board));
  EXPECT_FALSE(state->Board.ChangesMade);
  EXPECT_EQ(backend.keys.size(), 1u);
}

}  // namespace
