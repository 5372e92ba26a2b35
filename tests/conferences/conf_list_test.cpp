#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conferences/conference_fixture.h"
#include "conferences/load_conf_list.h"
#include "dos/run_time_error.h"
#include "support/errors.h"

namespace {

using conftest::ConfDescRecord;
using support::RowText;

class ConfListTest : public conftest::ConferenceTest {};

enum Mark { kNone, kDeleted, kCleared };

TEST_F(ConfListTest, FindNewNumberFollowsTheMarks) {
  struct Case {
    std::vector<uint16_t> numbers;
    std::vector<Mark> marks;
    std::vector<std::optional<uint16_t>> expected;  // for old numbers 0, 1, ...
  };
  const std::optional<uint16_t> none;
  const Case cases[] = {
      {{0, 1, 2, 3, 4}, {kNone, kNone, kNone, kNone, kNone}, {0, 1, 2, 3, 4, none}},
      {{0, 1, 2, 3, 4}, {kNone, kNone, kDeleted, kNone, kNone}, {0, 1, none, 2, 3, none}},
      {{0, 1, 2, 3, 4}, {kNone, kNone, kCleared, kNone, kNone}, {0, 1, none, 3, 4, none}},
      // reordered: 3 in front of 1
      {{0, 3, 1, 2}, {kNone, kNone, kNone, kNone}, {0, 2, 3, 1}},
      // duplicates: the first live one wins
      {{0, 1, 1}, {kNone, kNone, kNone}, {0, 1, none}},
      {{0, 1, 1}, {kNone, kDeleted, kNone}, {0, 1, none}},
      {{0, 1, 1}, {kNone, kCleared, kNone}, {0, 2, none}},
      {{}, {}, {none}},
  };
  for (const Case& c : cases) {
    state->Board.ConfList.clear();
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      conferences::ConfNode node;
      node.Number = c.numbers[i];
      node.Deleted = c.marks[i] == kDeleted;
      node.Cleared = c.marks[i] == kCleared;
      state->Board.ConfList.push_back(node);
    }
    for (std::size_t old = 0; old < c.expected.size(); ++old) {
      EXPECT_EQ(conferences::FindNewNumber(state->Board.ConfList, static_cast<uint16_t>(old)), c.expected[old])
          << "case of " << c.numbers.size() << " nodes, old number " << old;
    }
  }
}

TEST_F(ConfListTest, NodeAtCountsFromOne) {
  FillList({"A", "B", "C"});
  EXPECT_EQ(conferences::NodeAt(state->Board.ConfList, 1)->Name.Str(), "A");
  EXPECT_EQ(conferences::NodeAt(state->Board.ConfList, 3)->Name.Str(), "C");
}

TEST_F(ConfListTest, TagSlotsAndClearing) {
  FillList({"A", "B", "C"});
  conferences::TagTable& table = state->Board.TagTable;
  table.Slot[0] = conferences::NodeAt(state->Board.ConfList, 3);
  table.Slot[1] = conferences::NodeAt(state->Board.ConfList, 1);
  table.Count = 2;
  EXPECT_EQ(conferences::TagSlotOf(table, &*conferences::NodeAt(state->Board.ConfList, 3)), 1u);
  EXPECT_EQ(conferences::TagSlotOf(table, &*conferences::NodeAt(state->Board.ConfList, 1)), 2u);
  EXPECT_EQ(conferences::TagSlotOf(table, &*conferences::NodeAt(state->Board.ConfList, 2)), 0u);
  conferences::ClearTagTable(table);
  EXPECT_EQ(table.Count, 0u);
  EXPECT_EQ(conferences::TagSlotOf(table, &*conferences::NodeAt(state->Board.ConfList, 3)), 0u);
}

TEST_F(ConfListTest, LoadReadsEveryRecordInFileOrder) {
  const std::string longName(30, 'N');
  const std::string longPath(80, 'P');
  std::string bytes = ConfDescRecord({"General", "C:\\WC\\MSGS\\", 0}) +
                      ConfDescRecord({longName, longPath, 1}, 30, 80) +
                      ConfDescRecord({"Duplicate", "", 1}) + ConfDescRecord({"Far", "X", 700});
  Write("WC/CONFDESC.DAT", bytes);
  state->Settings.WildcatDir = "wc\\";
  const screen::CellBuffer before = state->Screen.Cells;
  const std::size_t freeBefore = state->Pool.Free();
  conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board);

  ASSERT_EQ(state->Board.ConfList.size(), 4u);
  auto node = state->Board.ConfList.begin();
  EXPECT_EQ(node->Name.Str(), "General");
  EXPECT_EQ(node->MsgPath.Str(), "C:\\WC\\MSGS\\");
  EXPECT_EQ(node->Number, 0);
  ++node;
  EXPECT_EQ(node->Name.Str(), std::string(25, 'N'));
  EXPECT_EQ(node->MsgPath.Str(), std::string(67, 'P'));
  ++node;
  EXPECT_EQ(node->Name.Str(), "Duplicate");
  EXPECT_EQ(node->Number, 1);
  ++node;
  EXPECT_EQ(node->Number, 700);
  for (const conferences::ConfNode& n : state->Board.ConfList) {
    EXPECT_FALSE(n.Tagged || n.Deleted || n.Cleared);
  }
  EXPECT_LT(state->Pool.Free(), freeBefore);  // the nodes live in the program's pool
  EXPECT_TRUE(state->Screen.Cells == before);
  EXPECT_TRUE(state->Screen.Stack.empty());
}

TEST_F(ConfListTest, LoadOfAnEmptyFileGivesAnEmptyList) {
  Write("CONFDESC.DAT", "");
  conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board);
  EXPECT_TRUE(state->Board.ConfList.empty());
  EXPECT_TRUE(state->Screen.Stack.empty());
}

TEST_F(ConfListTest, PartialRecordIsTheReadError) {
  Write("CONFDESC.DAT", ConfDescRecord({"A", "", 0}) + std::string(100, 'x'));
  EXPECT_EQ(support::RunTimeCodeOf(
                [&] { conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board); }),
            dos::kReadError);
  // The loading window is left as it was for the notice.
  const std::string text = "Accessing conference definitions.";
  EXPECT_EQ(
      RowText(state->Screen.Cells, 12, support::CentredColumn(22, 58, text.size()), static_cast<int>(text.size())),
      text);
}

TEST_F(ConfListTest, MissingFileIsFatal) {
  state->Settings.WildcatDir = "WC\\";
  EXPECT_EQ(support::FatalMessageOf(
                [&] { conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board); }),
            "Error opening: WC\\CONFDESC.DAT");
}

TEST_F(ConfListTest, NoLoadingWindowLoadsNothing) {
  Write("CONFDESC.DAT", ConfDescRecord({"A", "", 0}));
  state->Pool.Fault = [](std::size_t) { return true; };
  conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board);
  EXPECT_TRUE(state->Board.ConfList.empty());
}

TEST_F(ConfListTest, UsableOnlyWithAtMost1000ConferencesNumberedByPosition) {
  struct Case {
    const char* what;
    uint16_t confCount;
    std::vector<uint16_t> numbers;  // empty with nodes > 0: 0 .. nodes-1
    std::size_t nodes;
    bool usable;
  };
  const Case cases[] = {
      {"numbered by position", 3, {0, 1, 2}, 3, true},
      {"count above the list", 5, {0, 1, 2}, 3, true},
      {"count below the list", 2, {0, 1, 2}, 3, true},
      {"empty list", 4, {}, 0, true},
      {"exactly 1000", 1000, {}, 1000, true},
      {"count above 1000", 1001, {0, 1, 2}, 3, false},
      {"1001 records", 10, {}, 1001, false},
      {"swapped", 3, {0, 2, 1}, 3, false},
      {"duplicate", 3, {0, 1, 1}, 3, false},
      {"gap", 3, {0, 1, 3}, 3, false},
      {"from one", 3, {1, 2, 3}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state->Board.ConfList.clear();
    backend.snapshots.clear();
    for (std::size_t i = 0; i < c.nodes; ++i) {
      conferences::ConfNode node;
      node.Number = c.numbers.empty() ? static_cast<uint16_t>(i) : c.numbers[i];
      state->Board.ConfList.push_back(node);
    }
    state->Board.ConfCount = c.confCount;
    backend.keys = {'x'};
    EXPECT_EQ(conferences::ConfListUsable(state->Screen, state->Board), c.usable);
    // A refusal waits in its error window for a key.
    ASSERT_EQ(backend.snapshots.size(), c.usable ? 0u : 1u);
    if (!c.usable) {
      const screen::CellBuffer& cells = backend.snapshots[0];
      EXPECT_EQ(RowText(cells, 9, 11 + (59 - 8) / 2, 8), " Error! ");
      EXPECT_NE(RowText(cells, 14).find("Press any key to continue.."), std::string::npos);
      EXPECT_EQ(support::CellAt(cells, 11, 9).Attr, 0x4E);
    }
    EXPECT_TRUE(state->Screen.Stack.empty());
  }
}

TEST_F(ConfListTest, RefusalMessagesSayWhy) {
  FillList({"A", "B"});
  state->Board.ConfList.back().Number = 5;
  backend.keys = {'x'};
  EXPECT_FALSE(conferences::ConfListUsable(state->Screen, state->Board));
  ASSERT_EQ(backend.snapshots.size(), 1u);
  EXPECT_NE(RowText(backend.snapshots[0], 11).find("CONFDESC.DAT numbers do not match their records."),
            std::string::npos);

  state->Board.ConfCount = 1200;
  backend.keys = {'x'};
  EXPECT_FALSE(conferences::ConfListUsable(state->Screen, state->Board));
  ASSERT_EQ(backend.snapshots.size(), 2u);
  EXPECT_NE(RowText(backend.snapshots[1], 11).find("more than 1000 conferences"), std::string::npos);
}

}  // namespace
