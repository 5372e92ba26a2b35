#include <gtest/gtest.h>

#include <functional>

#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

// The fields stated apart from conferences/layouts.h, so that the expected
// files show a wrong offset there.
constexpr std::size_t kMakeWildMap = 893;
constexpr std::size_t kMakeWildCount = 803;
constexpr std::size_t kNodeInfoMap = 65;

// The record with map at offset replaced by the reference remap and the
// rest as it was.
Bytes Remapped(const Bytes& record, std::size_t offset, const Reference& reference) {
  Bytes expected = record;
  Bytes map = ReferenceMap(reference, &record[offset]);
  std::copy(map.begin(), map.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
  return expected;
}

struct Edit {
  const char* name;
  std::function<void(Board&)> apply;
  uint16_t newCount;
};

const Edit kEdits[] = {
    {"nothing changed", [](Board&) {}, 10},
    {"active 2 moved in front of 6", [](Board& b) { b.MoveBefore(2, 6); }, 10},
    {"active 3 deleted", [](Board& b) { b.Delete(3); }, 9},
    {"active 0 cleared, 9 moved to the front",
     [](Board& b) {
       b.Clear(0);
       b.MoveBefore(9, 0);
     },
     10},
    {"all deleted",
     [](Board& b) {
       for (auto& node : b.state.Board.ConfList) node.Deleted = true;
     },
     0},
};

TEST(UpdateMakeWild, RemapsTheActiveMapAndStoresTheNewCount) {
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    Board board(builder::BoardOptions{});
    edit.apply(board);
    const Bytes old = ReadBytes(board.WildcatFile("MAKEWILD.DAT"));
    ASSERT_TRUE(Bit(&old[kMakeWildMap], 10));  // a bit that no conference has
    support::CarryOutStepNamed(board.state, "UpdateMakeWild");

    Bytes expected = Remapped(old, kMakeWildMap, ReferenceNumbering(board.state.Board.ConfList));
    expected[kMakeWildCount] = static_cast<uint8_t>(edit.newCount);
    expected[kMakeWildCount + 1] = 0;
    const Bytes written = ReadBytes(board.WildcatFile("MAKEWILD.DAT"));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(board.state.Board.ConfCount, edit.newCount);
    EXPECT_EQ(board.state.Board.InitialConfCount, 10);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), board.state.Board.MakeWildRecord.Bytes.begin()));
  }
}

TEST(UpdateMakeWild, ShowsEveryActiveConferenceCarried) {
  Board board(builder::BoardOptions{});
  board.Delete(2);
  support::CarryOutStepNamed(board.state, "UpdateMakeWild");
  EXPECT_TRUE(board.backend.ShowedTitle("Updating MAKEWILD.DAT"));
  for (int k = 0; k < 10; ++k) {
    bool carried = builder::ActiveInMakeWild(k) && k != 2;
    EXPECT_EQ(board.backend.Showed("Setting ACTIVE Conferences!", "Conf: " + builder::ConferenceName(k)), carried) << k;
  }
}

TEST(UpdateActiveMaps, NoActiveConferenceLeavesBothMapsZeroAndStillCounts) {
  Board board(builder::BoardOptions{});
  Bytes makeWild = ReadBytes(board.WildcatFile("MAKEWILD.DAT"));
  Bytes nodeInfo = ReadBytes(board.NodeFile("NODEINFO.DAT"));
  std::fill_n(makeWild.begin() + kMakeWildMap, 126, 0);
  std::fill_n(nodeInfo.begin() + kNodeInfoMap, 126, 0);
  WriteBytes(board.WildcatFile("MAKEWILD.DAT"), makeWild);
  WriteBytes(board.NodeFile("NODEINFO.DAT"), nodeInfo);
  std::copy_n(makeWild.begin(), conferences::makewild::kRecordSize, board.state.Board.MakeWildRecord.Bytes.begin());
  board.Delete(3);
  board.MoveBefore(8, 0);
  support::CarryOutStepNamed(board.state, "UpdateMakeWild");
  support::CarryOutStepNamed(board.state, "UpdateNodeInfo");
  makeWild[kMakeWildCount] = 9;
  makeWild[kMakeWildCount + 1] = 0;
  EXPECT_EQ(ReadBytes(board.WildcatFile("MAKEWILD.DAT")), makeWild);
  EXPECT_EQ(ReadBytes(board.NodeFile("NODEINFO.DAT")), nodeInfo);
  EXPECT_EQ(board.state.Board.ConfCount, 9);
  EXPECT_TRUE(board.backend.ShowedTitle("Updating MAKEWILD.DAT"));
  for (const auto& frame : board.backend.frames) EXPECT_NE(frame.row2, "Setting ACTIVE Conferences!");
}

TEST(UpdateNodeInfo, RemapsOnlyTheFirstRecord) {
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    Board board(builder::BoardOptions{});
    edit.apply(board);
    const Bytes old = ReadBytes(board.NodeFile("NODEINFO.DAT"));
    ASSERT_EQ(old.size(), 3u * 238);
    support::CarryOutStepNamed(board.state, "UpdateNodeInfo");

    Bytes first(old.begin(), old.begin() + 238);
    Bytes expected = Remapped(first, kNodeInfoMap, ReferenceNumbering(board.state.Board.ConfList));
    expected.insert(expected.end(), old.begin() + 238, old.end());
    EXPECT_EQ(ReadBytes(board.NodeFile("NODEINFO.DAT")), expected);
    EXPECT_EQ(board.state.Board.ConfCount, 10);  // only UpdateMakeWild sets it
  }
}

TEST(UpdateNodeInfo, MapsDifferFromMakeWildAndTheTextsShow) {
  Board board(builder::BoardOptions{});
  board.MoveBefore(4, 0);
  support::CarryOutStepNamed(board.state, "UpdateMakeWild");
  support::CarryOutStepNamed(board.state, "UpdateNodeInfo");
  const Bytes makeWild = ReadBytes(board.WildcatFile("MAKEWILD.DAT"));
  const Bytes nodeInfo = ReadBytes(board.NodeFile("NODEINFO.DAT"));
  // 4 (active in NODEINFO, not in MAKEWILD) is now number 0.
  EXPECT_TRUE(Bit(&nodeInfo[kNodeInfoMap], 0));
  EXPECT_FALSE(Bit(&makeWild[kMakeWildMap], 0));
  EXPECT_TRUE(board.backend.ShowedTitle("Updating NODEINFO.DAT"));
  EXPECT_TRUE(board.backend.Showed("Setting ACTIVE Conferences!", "Conf: " + builder::ConferenceName(4)));
}

TEST(UpdateActiveMaps, MissingFilesAreFatalNamingTheirDirectories) {
  {
    Board board(builder::BoardOptions{});
    fs::remove(board.WildcatFile("MAKEWILD.DAT"));
    EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateMakeWild"); }),
              "Error opening: C:\\WC\\MAKEWILD.DAT");
  }
  {
    Board board(builder::BoardOptions{});
    fs::remove(board.NodeFile("NODEINFO.DAT"));
    EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateNodeInfo"); }),
              "Error opening: C:\\WC\\NODES\\NODEINFO.DAT");
  }
}

TEST(UpdateActiveMaps, AFileShorterThanOneRecordIsTheReadErrorAndStaysAsItWas) {
  Board board(builder::BoardOptions{});
  board.Delete(1);
  const Bytes shortMakeWild(100, 7);
  WriteBytes(board.WildcatFile("MAKEWILD.DAT"), shortMakeWild);
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateMakeWild"); }), dos::kReadError);
  EXPECT_EQ(ReadBytes(board.WildcatFile("MAKEWILD.DAT")), shortMakeWild);
  EXPECT_EQ(board.state.Board.ConfCount, 10);
  WriteBytes(board.NodeFile("NODEINFO.DAT"), Bytes(237, 1));
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateNodeInfo"); }), dos::kReadError);
  EXPECT_EQ(ReadBytes(board.NodeFile("NODEINFO.DAT")), Bytes(237, 1));
}

TEST(UpdateActiveMaps, WindowThatCannotBeShownChangesNothing) {
  Board board(builder::BoardOptions{});
  board.Delete(1);
  const Bytes makeWild = ReadBytes(board.WildcatFile("MAKEWILD.DAT"));
  const Bytes nodeInfo = ReadBytes(board.NodeFile("NODEINFO.DAT"));
  board.state.Processing = false;
  board.state.Pool.Fault = [](std::size_t) { return true; };
  support::CarryOutStepNamed(board.state, "UpdateMakeWild");
  support::CarryOutStepNamed(board.state, "UpdateNodeInfo");
  EXPECT_EQ(ReadBytes(board.WildcatFile("MAKEWILD.DAT")), makeWild);
  EXPECT_EQ(ReadBytes(board.NodeFile("NODEINFO.DAT")), nodeInfo);
  EXPECT_EQ(board.state.Board.ConfCount, 10);
  board.state.Processing = true;
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateMakeWild"); }), dos::kHeapOverflow);
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateNodeInfo"); }), dos::kHeapOverflow);
}

}  // namespace
