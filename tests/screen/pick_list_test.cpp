#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dos/run_time_error.h"
#include "screen/pick_list.h"
#include "screen/windows.h"
#include "screen_fixture.h"

using namespace screen;

namespace screen {
bool operator==(const PickPosition& a, const PickPosition& b) {
  return a.Highlight == b.Highlight && a.First == b.First;
}
std::ostream& operator<<(std::ostream& out, const PickPosition& p) {
  return out << "{F " << p.First << ", H " << p.Highlight << "}";
}
}  // namespace screen

namespace {

const char* CommandName(uint8_t command) {
  switch (command) {
    case kCmdUp: return "Up";
    case kCmdDown: return "Down";
    case kCmdLeft: return "Left";
    case kCmdRight: return "Right";
    case kCmdPageUp: return "PgUp";
    case kCmdPageDown: return "PgDn";
    case kCmdFirst: return "First";
    case kCmdLast: return "Last";
    default: return "?";
  }
}

struct MoveCase {
  int n, first, highlight;
  uint8_t command;
  int expectedFirst, expectedHighlight;
};

// Expected positions worked out from the movement rules by hand. Items sit
// two to a row: row r of the window holds F + 2(r - 1) and F + 2(r - 1) + 1.
const MoveCase kMoveCases[] = {
    // A list that fits (10 items, 5 rows): every key wraps.
    {10, 1, 5, kCmdUp, 1, 3},
    {10, 1, 1, kCmdUp, 1, 10},  // top row: bottom row of the other column
    {10, 1, 2, kCmdUp, 1, 9},
    {10, 1, 3, kCmdDown, 1, 5},
    {10, 1, 9, kCmdDown, 1, 2},  // column end: top of the next column
    {10, 1, 10, kCmdDown, 1, 1},
    {10, 1, 4, kCmdLeft, 1, 3},
    {10, 1, 3, kCmdLeft, 1, 2},
    {10, 1, 1, kCmdLeft, 1, 10},
    {10, 1, 3, kCmdRight, 1, 4},
    {10, 1, 4, kCmdRight, 1, 5},
    {10, 1, 10, kCmdRight, 1, 1},
    {10, 1, 7, kCmdPageUp, 1, 1},  // to the top row of its column
    {10, 1, 8, kCmdPageUp, 1, 2},
    {10, 1, 1, kCmdPageUp, 1, 10},  // already there: bottom row, other column
    {10, 1, 2, kCmdPageUp, 1, 9},
    {10, 1, 3, kCmdPageDown, 1, 9},  // to the bottom row of its column
    {10, 1, 4, kCmdPageDown, 1, 10},
    {10, 1, 9, kCmdPageDown, 1, 2},  // already there: as Down
    {10, 1, 10, kCmdPageDown, 1, 1},
    {10, 1, 7, kCmdFirst, 1, 1},
    {10, 1, 3, kCmdLast, 1, 10},
    // Odd N: the empty cell right of item N is never the resting place.
    {9, 1, 1, kCmdUp, 1, 8},
    {9, 1, 2, kCmdUp, 1, 9},
    {9, 1, 8, kCmdDown, 1, 1},
    {9, 1, 9, kCmdDown, 1, 2},
    {9, 1, 1, kCmdLeft, 1, 9},
    {9, 1, 8, kCmdRight, 1, 9},
    {9, 1, 9, kCmdRight, 1, 1},
    {9, 1, 1, kCmdPageUp, 1, 8},
    {9, 1, 4, kCmdPageDown, 1, 8},
    {9, 1, 8, kCmdPageDown, 1, 1},
    {9, 1, 1, kCmdLast, 1, 8},  // End on odd N: item N - 1
    // Single item, two items.
    {1, 1, 1, kCmdUp, 1, 1},
    {1, 1, 1, kCmdDown, 1, 1},
    {1, 1, 1, kCmdLeft, 1, 1},
    {1, 1, 1, kCmdRight, 1, 1},
    {1, 1, 1, kCmdPageUp, 1, 1},
    {1, 1, 1, kCmdPageDown, 1, 1},
    {1, 1, 1, kCmdLast, 1, 1},
    {2, 1, 1, kCmdDown, 1, 2},
    {2, 1, 2, kCmdDown, 1, 1},
    {2, 1, 1, kCmdUp, 1, 2},
    {2, 1, 1, kCmdLast, 1, 2},
    // 42 items still fit and wrap.
    {42, 1, 1, kCmdUp, 1, 42},
    {42, 1, 41, kCmdDown, 1, 2},
    {42, 1, 42, kCmdDown, 1, 1},
    {42, 1, 42, kCmdRight, 1, 1},
    {42, 1, 1, kCmdLeft, 1, 42},
    {42, 1, 5, kCmdPageDown, 1, 41},
    {42, 1, 20, kCmdLast, 1, 42},
    // 43 items scroll (LastFirst 3) and stop at the ends.
    {43, 1, 1, kCmdUp, 1, 1},
    {43, 1, 1, kCmdLeft, 1, 1},
    {43, 1, 2, kCmdPageUp, 1, 2},
    {43, 1, 41, kCmdDown, 3, 43},
    {43, 1, 42, kCmdDown, 3, 42},  // scrolled; the cell under 42 is empty
    {43, 1, 42, kCmdRight, 3, 43},
    {43, 3, 43, kCmdRight, 3, 43},
    {43, 3, 43, kCmdDown, 3, 43},
    {43, 3, 42, kCmdDown, 3, 42},
    {43, 3, 3, kCmdLeft, 1, 2},
    {43, 3, 4, kCmdUp, 1, 2},
    {43, 3, 3, kCmdUp, 1, 1},
    {43, 1, 7, kCmdLast, 3, 42},
    {43, 3, 43, kCmdFirst, 1, 1},
    {43, 1, 10, kCmdPageDown, 3, 12},
    {43, 3, 12, kCmdPageUp, 1, 10},
    // 100 items (LastFirst 59).
    {100, 1, 5, kCmdPageDown, 43, 47},
    {100, 43, 47, kCmdPageDown, 59, 63},
    {100, 59, 63, kCmdPageDown, 59, 99},  // at the end: bottom row of its column
    {100, 59, 99, kCmdPageDown, 59, 99},
    {100, 59, 100, kCmdPageDown, 59, 100},
    {100, 59, 63, kCmdPageUp, 17, 21},
    {100, 17, 21, kCmdPageUp, 1, 5},
    {100, 1, 5, kCmdPageUp, 1, 1},
    {100, 1, 6, kCmdPageUp, 1, 2},
    {100, 1, 1, kCmdPageUp, 1, 1},
    {100, 59, 59, kCmdUp, 57, 57},
    {100, 59, 60, kCmdUp, 57, 58},
    {100, 1, 41, kCmdDown, 3, 43},
    {100, 1, 42, kCmdDown, 3, 44},
    {100, 59, 99, kCmdDown, 59, 99},
    {100, 59, 100, kCmdDown, 59, 100},
    {100, 1, 42, kCmdRight, 3, 43},
    {100, 1, 41, kCmdRight, 1, 42},
    {100, 59, 100, kCmdRight, 59, 100},
    {100, 21, 21, kCmdLeft, 19, 20},
    {100, 1, 1, kCmdLeft, 1, 1},
    {100, 41, 50, kCmdFirst, 1, 1},
    {100, 1, 1, kCmdLast, 59, 100},
    // 99 items: End rests on 98, Right from there reaches 99.
    {99, 1, 1, kCmdLast, 59, 98},
    {99, 59, 98, kCmdRight, 59, 99},
    {99, 59, 99, kCmdRight, 59, 99},
    {99, 59, 99, kCmdDown, 59, 99},
    {99, 57, 98, kCmdPageDown, 59, 98},
    {99, 1, 2, kCmdPageDown, 43, 44},
    {99, 43, 44, kCmdPageDown, 59, 60},
};

}  // namespace

TEST(MovePick, EveryMovementRuleInFittingAndScrollingLists) {
  for (const MoveCase& c : kMoveCases) {
    PickPosition position{c.highlight, c.first};
    MovePick(c.n, position, c.command);
    EXPECT_EQ(position, (PickPosition{c.expectedHighlight, c.expectedFirst}))
        << "N " << c.n << " F " << c.first << " H " << c.highlight << " " << CommandName(c.command);
  }
}

TEST(MovePick, HighlightAlwaysRestsOnAShownItem) {
  const uint8_t commands[] = {kCmdUp, kCmdDown, kCmdLeft, kCmdRight, kCmdPageUp, kCmdPageDown, kCmdFirst, kCmdLast};
  for (int n = 1; n <= 90; ++n) {
    const int fullRows = (n + 1) / 2;
    const int rows = std::min(21, fullRows);
    const int lastFirst = 2 * (fullRows - rows) + 1;
    for (int first = 1; first <= lastFirst; first += 2) {
      for (int highlight = first; highlight <= std::min(n, first + 2 * rows - 1); ++highlight) {
        for (const uint8_t command : commands) {
          PickPosition p{highlight, first};
          MovePick(n, p, command);
          const std::string where = "N " + std::to_string(n) + " F " + std::to_string(first) + " H " +
                                    std::to_string(highlight) + " " + CommandName(command);
          ASSERT_GE(p.Highlight, 1) << where;
          ASSERT_LE(p.Highlight, n) << where;
          ASSERT_EQ(p.First % 2, 1) << where;
          ASSERT_GE(p.First, 1) << where;
          ASSERT_LE(p.First, lastFirst) << where;
          ASSERT_GE(p.Highlight, p.First) << where;
          ASSERT_LT(p.Highlight, p.First + 2 * rows) << where;
        }
      }
    }
  }
}

TEST(SettlePickView, OnEntryFromWhateverTheEditorHandsIn) {
  struct Case {
    int n, first, highlight;
    int expectedFirst, expectedHighlight;
  };
  const Case cases[] = {
      {10, 5, 0, 1, 1},      // no highlight
      {10, 3, 11, 1, 1},     // advanced past the last item
      {100, 59, 101, 1, 1},
      {10, 1, -4, 1, 1},
      {100, 50, 20, 19, 20},  // F behind H, then to its row start
      {100, 4, 10, 3, 10},
      {100, 0, 4, 1, 4},
      {100, 1, 43, 43, 43},   // advanced from the bottom-right cell: next row on top
      {50, 1, 43, 9, 43},     // fewer than 21 rows follow: last row at the bottom
      {49, 1, 43, 9, 43},
      {100, 59, 60, 59, 60},  // already settled
      {10, 3, 5, 1, 5},       // a list that fits starts at item 1
      {43, 1, 43, 3, 43},
      {1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    PickPosition position{c.highlight, c.first};
    SettlePickView(c.n, position);
    EXPECT_EQ(position, (PickPosition{c.expectedHighlight, c.expectedFirst}))
        << "N " << c.n << " F " << c.first << " H " << c.highlight;
  }
}

TEST(PickKeys, DefaultTableHoldsEveryBinding) {
  struct Case {
    int keyCount, first, second;
    uint8_t command;
  };
  const Case cases[] = {
      {1, kKeyUp, kKeyNone, kCmdUp},           {1, CtrlKey('E'), kKeyNone, kCmdUp},
      {1, CtrlKey('W'), kKeyNone, kCmdUp},     {1, kKeyDown, kKeyNone, kCmdDown},
      {1, CtrlKey('X'), kKeyNone, kCmdDown},   {1, CtrlKey('Z'), kKeyNone, kCmdDown},
      {1, kKeyLeft, kKeyNone, kCmdLeft},       {1, CtrlKey('S'), kKeyNone, kCmdLeft},
      {1, kKeyRight, kKeyNone, kCmdRight},     {1, CtrlKey('D'), kKeyNone, kCmdRight},
      {1, kKeyPgUp, kKeyNone, kCmdPageUp},     {1, CtrlKey('R'), kKeyNone, kCmdPageUp},
      {1, kKeyPgDn, kKeyNone, kCmdPageDown},   {1, CtrlKey('C'), kKeyNone, kCmdPageDown},
      {1, kKeyHome, kKeyNone, kCmdFirst},      {2, CtrlKey('Q'), 'R', kCmdFirst},
      {1, kKeyEnd, kKeyNone, kCmdLast},        {2, CtrlKey('Q'), 'C', kCmdLast},
      {1, kKeyF1, kKeyNone, kCmdHelp},         {1, kKeyEsc, kKeyNone, kCmdQuit},
      {1, kKeyF10, kKeyNone, kCmdProcess},     {1, kKeySpace, kKeyNone, kCmdTag},
      {1, AltKey('I'), kKeyNone, kCmdInsert},  {1, AltKey('C'), kKeyNone, kCmdClear},
      {1, AltKey('F'), kKeyNone, kCmdDelete},
  };
  const PickKeyTable table = DefaultPickKeys();
  EXPECT_EQ(table.Entries.size(), std::size(cases));
  for (const Case& c : cases) {
    int found = 0;
    for (const PickKeyEntry& e : table.Entries) {
      if (e.KeyCount == c.keyCount && e.First == c.first && (c.keyCount == 1 || e.Second == c.second)) {
        ++found;
        EXPECT_EQ(e.Command, c.command);
        EXPECT_FALSE(e.Disabled);
      }
    }
    EXPECT_EQ(found, 1) << c.first;
  }
}

TEST(PickKeys, BindChangesAnExistingSequenceOrAddsWhileThereIsRoom) {
  PickKeyTable table = DefaultPickKeys();
  const std::size_t size = table.Entries.size();
  EXPECT_TRUE(BindPickKey(table, kCmdDelete, 1, AltKey('D'), kKeyNone));
  ASSERT_EQ(table.Entries.size(), size + 1);
  EXPECT_EQ(table.Entries.back().First, AltKey('D'));
  EXPECT_EQ(table.Entries.back().Command, kCmdDelete);

  // Command 0 disables the built-in Alt-F entry in its place.
  EXPECT_TRUE(BindPickKey(table, kCmdNone, 1, AltKey('F'), kKeyNone));
  EXPECT_EQ(table.Entries.size(), size + 1);
  bool sawAltF = false;
  for (const PickKeyEntry& e : table.Entries) {
    if (e.First == AltKey('F')) {
      sawAltF = true;
      EXPECT_TRUE(e.Disabled);
      EXPECT_EQ(e.Command, kCmdNone);
    }
  }
  EXPECT_TRUE(sawAltF);

  // A two-key sequence is the same whatever case its second key is typed in.
  EXPECT_TRUE(BindPickKey(table, kCmdLast, 2, CtrlKey('Q'), 'r'));
  EXPECT_EQ(table.Entries.size(), size + 1);

  while (table.Entries.size() < kPickKeyTableSize) ASSERT_TRUE(BindPickKey(table, kCmdHelp, 1, 'a' + static_cast<int>(table.Entries.size()), kKeyNone));
  EXPECT_FALSE(BindPickKey(table, kCmdHelp, 1, kKeyF2, kKeyNone));
  EXPECT_EQ(table.Entries.size(), kPickKeyTableSize);
  EXPECT_TRUE(BindPickKey(table, kCmdDelete, 1, AltKey('F'), kKeyNone));  // re-enabled, in place
  EXPECT_FALSE(BindPickKey(table, kCmdHelp, 3, kKeyF2, kKeyNone));
}

namespace {

// The editor's list window on a headless screen, with items "Item n".
struct ListFixture : ScreenFixture {
  Window* window = nullptr;
  std::vector<std::string> texts;
  ItemTextFn itemText = [this](uint16_t item) { return texts.at(item - 1); };
  PickColours colours;
  PickKeyTable keys = DefaultPickKeys();
  PickPosition position;

  explicit ListFixture(int n) {
    for (int k = 1; k <= n; ++k) texts.push_back("Item " + std::to_string(k));
    window = NewWindow(screen, kListBox, kListStyle, "");
    BindPickKey(keys, kCmdDelete, 1, AltKey('D'), kKeyNone);
    BindPickKey(keys, kCmdNone, 1, AltKey('F'), kKeyNone);
  }
  ~ListFixture() { FreeWindow(screen, window); }
  uint8_t Run(std::deque<int> script) {
    backend.Keys = std::move(script);
    return RunPickList(screen, window, itemText, static_cast<int>(texts.size()), colours, position, keys, true);
  }
  std::string CellText(int row, int column) const { return Text(column == 1 ? 2 : 41, row + 2, 39); }
  uint8_t CellAttr(int row, int column) const { return AttrAt(screen, column == 1 ? 2 : 41, row + 2); }
};

std::string Padded(std::string text) {
  text.resize(39, ' ');
  return text;
}

}  // namespace

TEST(RunPickList, DrawsTwoColumnsTheHighlightAndTheIndicator) {
  ListFixture f(43);
  f.texts[1] = std::string(50, 'L');
  ASSERT_EQ(f.Run({kKeyF10}), kCmdProcess);
  EXPECT_EQ(f.CellText(1, 1), Padded("Item 1"));
  EXPECT_EQ(f.CellAttr(1, 1), 0x70);
  EXPECT_EQ(AttrAt(f.screen, 40, 3), 0x70);
  EXPECT_EQ(f.CellText(1, 2), std::string(39, 'L'));  // cut to its cell
  EXPECT_EQ(f.CellAttr(1, 2), 0x1F);
  EXPECT_EQ(f.CellText(21, 1), Padded("Item 41"));
  EXPECT_EQ(f.CellText(21, 2), Padded("Item 42"));
  EXPECT_EQ(CharAt(f.screen, 1, 3), 0xB3);
  EXPECT_EQ(CharAt(f.screen, 80, 23), 0xB3);
  EXPECT_EQ(f.Text(65, 24, 15), "\xCD  \x19 for more \xCD");
  EXPECT_EQ(AttrAt(f.screen, 66, 24), 0x1C);
  EXPECT_EQ(AttrAt(f.screen, 78, 24), 0x1C);

  // At the end of the list the up mark shows and the down mark goes.
  ASSERT_EQ(f.Run({kKeyEnd, kKeyEsc}), kCmdQuit);
  EXPECT_EQ(f.position, (PickPosition{42, 3}));
  EXPECT_EQ(f.CellText(1, 1), Padded("Item 3"));
  EXPECT_EQ(f.CellText(21, 1), Padded("Item 43"));
  EXPECT_EQ(f.CellText(21, 2), std::string(39, ' '));
  EXPECT_EQ(f.CellAttr(20, 2), 0x70);
  EXPECT_EQ(f.Text(66, 24, 13), " \x18  for more ");
}

TEST(RunPickList, ShortListHasBlankCellsAndNoIndicator) {
  ListFixture f(5);
  ASSERT_EQ(f.Run({kKeyDown, kKeyRight, kKeySpace}), kCmdTag);
  EXPECT_EQ(f.position, (PickPosition{4, 1}));
  EXPECT_EQ(f.CellText(3, 1), Padded("Item 5"));
  EXPECT_EQ(f.CellText(3, 2), std::string(39, ' '));
  EXPECT_EQ(f.CellAttr(3, 2), 0x1F);
  EXPECT_EQ(f.CellText(21, 1), std::string(39, ' '));
  EXPECT_EQ(f.CellAttr(2, 2), 0x70);
  EXPECT_EQ(f.Text(66, 24, 13), std::string(13, '\xCD'));
}

TEST(RunPickList, KeysOfTheTableAndKeysOutsideIt) {
  struct Case {
    std::deque<int> keys;
    uint8_t command;
    PickPosition position;  // from H 1, F 1 of 100 items
  };
  const Case cases[] = {
      {{kKeyEsc}, kCmdQuit, {1, 1}},
      {{kKeyF10}, kCmdProcess, {1, 1}},
      {{kKeySpace}, kCmdTag, {1, 1}},
      {{AltKey('I')}, kCmdInsert, {1, 1}},
      {{AltKey('D')}, kCmdDelete, {1, 1}},
      {{AltKey('C')}, kCmdClear, {1, 1}},
      // Alt-F, F1, printable keys and keys of no binding do nothing.
      {{AltKey('F'), kKeyF1, 'a', 'Z', kKeyEnter, kKeyF5, kKeyEsc}, kCmdQuit, {1, 1}},
      // WordStar keys.
      {{CtrlKey('X'), CtrlKey('Z'), CtrlKey('D'), kKeyEsc}, kCmdQuit, {6, 1}},
      {{CtrlKey('C'), CtrlKey('E'), CtrlKey('S'), kKeyEsc}, kCmdQuit, {40, 39}},
      {{CtrlKey('C'), CtrlKey('R'), kKeyEsc}, kCmdQuit, {1, 1}},
      {{kKeyPgDn, kKeyUp, CtrlKey('W'), kKeyEsc}, kCmdQuit, {39, 39}},
      // Ctrl-Q with R or C in either case or as a control key.
      {{CtrlKey('Q'), 'c', kKeyEsc}, kCmdQuit, {100, 59}},
      {{CtrlKey('Q'), 'C', kKeyEsc}, kCmdQuit, {100, 59}},
      {{CtrlKey('Q'), CtrlKey('C'), kKeyEsc}, kCmdQuit, {100, 59}},
      {{kKeyEnd, CtrlKey('Q'), 'r', kKeyEsc}, kCmdQuit, {1, 1}},
      {{kKeyEnd, CtrlKey('Q'), CtrlKey('R'), kKeyEsc}, kCmdQuit, {1, 1}},
      {{kKeyEnd, kKeyHome, kKeyEsc}, kCmdQuit, {1, 1}},
      // Ctrl-Q and a key of no sequence: both are used up, nothing moves.
      {{CtrlKey('Q'), kKeyEsc, kKeyF10}, kCmdProcess, {1, 1}},
  };
  for (const Case& c : cases) {
    ListFixture f(100);
    EXPECT_EQ(f.Run(c.keys), c.command) << testing::PrintToString(c.keys);
    EXPECT_EQ(f.position, c.position) << testing::PrintToString(c.keys);
    EXPECT_TRUE(f.backend.Keys.empty());
  }
}

TEST(RunPickList, EachRunSettlesRedrawsAndHidesTheCursor) {
  ListFixture f(10);
  f.position = {11, 1};  // advanced past the end by the editor
  NormalCursor(f.screen);
  bool cursorShownAtWait = true;
  f.backend.Fallback = [&] {
    cursorShownAtWait = f.backend.ShownCursorVisible;
    return int{kKeySpace};
  };
  ASSERT_EQ(f.Run({}), kCmdTag);
  EXPECT_FALSE(cursorShownAtWait);
  EXPECT_EQ(f.position, (PickPosition{1, 1}));
  EXPECT_EQ(f.CellAttr(1, 1), 0x70);

  // What the editor changed between runs shows at once.
  f.texts[0] = "(*D)  0. changed";
  f.position.Highlight = 2;
  ASSERT_EQ(f.Run({}), kCmdTag);
  EXPECT_EQ(f.CellText(1, 1), Padded("(*D)  0. changed"));
  EXPECT_EQ(f.CellAttr(1, 1), 0x1F);
  EXPECT_EQ(f.CellAttr(1, 2), 0x70);
}

TEST(RunPickList, WithoutKeepHighlightTheHighlightAndIndicatorGo) {
  ListFixture f(50);
  f.backend.Keys = {kKeyEsc};
  ASSERT_EQ(RunPickList(f.screen, f.window, f.itemText, 50, f.colours, f.position, f.keys, false), kCmdQuit);
  EXPECT_EQ(f.CellAttr(1, 1), 0x1F);
  EXPECT_EQ(f.Text(66, 24, 13), std::string(13, '\xCD'));
}

TEST(RunPickList, ReturnsAtOnceWithoutItemsOrWindow) {
  ListFixture f(0);
  f.backend.Keys = {kKeyEsc};
  EXPECT_EQ(RunPickList(f.screen, f.window, f.itemText, 0, f.colours, f.position, f.keys, true), kCmdNone);
  EXPECT_EQ(RunPickList(f.screen, nullptr, f.itemText, 5, f.colours, f.position, f.keys, true), kCmdNone);
  EXPECT_EQ(f.backend.KeysRead, 0);
}

TEST(RunPickList, HangUpEndsTheProgram) {
  ListFixture f(20);
  try {
    f.Run({kKeyDown});
    FAIL() << "no end";
  } catch (const dos::ProgramEnd& end) {
    EXPECT_EQ(end.Code, 1);
  }
  // Also between the two keys of a sequence.
  ListFixture g(20);
  EXPECT_THROW(g.Run({CtrlKey('Q')}), dos::ProgramEnd);
}

TEST(ShowPickList, ShowsTheWindowAndEveryCell) {
  ListFixture f(3);
  f.position = {3, 1};
  ShowPickList(f.screen, f.window, f.itemText, 3, f.colours, f.position);
  EXPECT_TRUE(f.window->Shown);
  EXPECT_EQ(CharAt(f.screen, 1, 2), 0xD5);
  EXPECT_EQ(f.CellText(2, 1), Padded("Item 3"));
  EXPECT_EQ(f.CellAttr(2, 1), 0x70);
  EXPECT_EQ(f.CellAttr(1, 1), 0x1F);
  // Shown already: a second call draws without stacking the window again.
  ShowPickList(f.screen, f.window, f.itemText, 3, f.colours, f.position);
  EXPECT_EQ(f.screen.Stack.size(), 1u);
}
