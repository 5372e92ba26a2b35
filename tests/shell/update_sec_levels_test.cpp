#include <gtest/gtest.h>

#include "board/record_stream.h"
#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

// The level record's layout stated apart from conferences/layouts.h, so that
// the expected files show a wrong offset there.
constexpr std::size_t kLevel = 592;
constexpr std::size_t kMap = 31;

Bytes ExpectedLevels(const Bytes& old, const Reference& reference) {
  Bytes expected = old;
  for (std::size_t at = 0; at + kLevel <= old.size(); at += kLevel) {
    Bytes map = ReferenceMap(reference, &old[at + kMap]);
    std::copy(map.begin(), map.end(), expected.begin() + static_cast<std::ptrdiff_t>(at + kMap));
  }
  return expected;
}

void SetMap(Bytes& levels, std::size_t level, std::initializer_list<int> bits) {
  std::fill(levels.begin() + level * kLevel + kMap, levels.begin() + level * kLevel + kMap + 126, 0);
  for (int n : bits) levels[level * kLevel + kMap + n / 8] |= static_cast<uint8_t>(1 << (n % 8));
}

TEST(UpdateSecLevels, DeletedAndClearedConferences) {
  // Conferences 0 to 7, 4 deleted and 6 cleared: a level allowing 1, 4, 5
  // and 6 gets bits 1 and 4; a level allowing only 4 and 6 gets none.
  builder::BoardOptions options;
  options.Conferences = 8;
  Board board(options);
  Bytes levels = ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  SetMap(levels, 2, {1, 4, 5, 6});
  SetMap(levels, 3, {4, 6});
  WriteBytes(board.WildcatFile("SECLEVEL.DAT"), levels);
  board.Delete(4);
  board.Clear(6);
  support::CarryOutStepNamed(board.state, "UpdateSecLevels");
  const Bytes written = ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  Bytes level2(written.begin() + 2 * kLevel + kMap, written.begin() + 2 * kLevel + kMap + 126);
  Bytes expected(126, 0);
  expected[0] = 0x12;  // bits 1 and 4
  EXPECT_EQ(level2, expected);
  Bytes level3(written.begin() + 3 * kLevel + kMap, written.begin() + 3 * kLevel + kMap + 126);
  EXPECT_EQ(level3, Bytes(126, 0));
  EXPECT_EQ(written, ExpectedLevels(levels, ReferenceNumbering(board.state.Board.ConfList)));
  EXPECT_TRUE(board.backend.ShowedTitle("Updating SECURITY.DAT"));
  EXPECT_TRUE(board.backend.Showed("Security Level: Level 20", "Conf: " + builder::ConferenceName(5)));
  EXPECT_FALSE(board.backend.Showed("Security Level: Level 30", "Conf: " + builder::ConferenceName(4)));
}

TEST(UpdateSecLevels, AMovedConferenceFollowedInEveryLevel) {
  builder::BoardOptions options;
  options.SecurityLevels = 6;
  Board board(options);
  const Bytes old = ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  board.MoveBefore(8, 1);
  support::CarryOutStepNamed(board.state, "UpdateSecLevels");
  const Bytes written = ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  EXPECT_EQ(written, ExpectedLevels(old, ReferenceNumbering(board.state.Board.ConfList)));
  for (int level = 0; level < 6; ++level)
    EXPECT_EQ(Bit(&written[level * kLevel + kMap], 1), builder::AllowedByLevel(level, 8)) << level;
}

TEST(UpdateSecLevels, EmptySingleAndTrailingPartRecordFiles) {
  Board board(builder::BoardOptions{});
  board.MoveBefore(3, 0);
  WriteBytes(board.WildcatFile("SECLEVEL.DAT"), {});
  support::CarryOutStepNamed(board.state, "UpdateSecLevels");
  EXPECT_EQ(fs::file_size(board.WildcatFile("SECLEVEL.DAT")), 0u);

  Board single(builder::BoardOptions{});
  single.MoveBefore(3, 0);
  Bytes one = ReadBytes(single.WildcatFile("SECLEVEL.DAT"));
  one.resize(kLevel);
  SetMap(one, 0, {3});
  // A part-record behind the last level stays as it is.
  Bytes withPart = one;
  withPart.insert(withPart.end(), 100, 0xEE);
  WriteBytes(single.WildcatFile("SECLEVEL.DAT"), withPart);
  support::CarryOutStepNamed(single.state, "UpdateSecLevels");
  Bytes expected = withPart;
  SetMap(expected, 0, {0});
  EXPECT_EQ(ReadBytes(single.WildcatFile("SECLEVEL.DAT")), expected);
}

TEST(UpdateSecLevels, MissingFileIsFatalAndAHiddenWindowChangesNothing) {
  Board board(builder::BoardOptions{});
  board.Delete(0);
  const Bytes old = ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  board.state.Processing = false;
  board.state.Pool.Fault = [](std::size_t) { return true; };
  support::CarryOutStepNamed(board.state, "UpdateSecLevels");
  EXPECT_EQ(ReadBytes(board.WildcatFile("SECLEVEL.DAT")), old);
  board.state.Processing = true;
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateSecLevels"); }), dos::kHeapOverflow);
  EXPECT_EQ(ReadBytes(board.WildcatFile("SECLEVEL.DAT")), old);
  fs::remove(board.WildcatFile("SECLEVEL.DAT"));
  EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateSecLevels"); }),
            "Error opening: C:\\WC\\SECLEVEL.DAT");
}

}  // namespace

namespace {

TEST(UpdateSecLevels, ManyLevelsSpanningSeveralBuffers) {
  builder::BoardOptions options;
  options.Conferences = 200;
  // More than three batches of the stream buffer, records crossing its edges.
  options.SecurityLevels = static_cast<int>(3 * board::kStreamBytes / conferences::seclevel::kRecordSize + 500);
  options.MessageFiles = false;
  options.Users = 0;
  board_test::RunBoard board(options);
  board_test::Bytes levels = board_test::ReadBytes(board.WildcatFile("SECLEVEL.DAT"));
  levels.insert(levels.end(), 591, 0x5A);
  board_test::WriteBytes(board.WildcatFile("SECLEVEL.DAT"), levels);
  board.MoveBefore(199, 0);
  board.Delete(50);
  board.Clear(120);
  support::CarryOutStepNamed(board.state, "UpdateSecLevels");
  EXPECT_TRUE(board_test::ReadBytes(board.WildcatFile("SECLEVEL.DAT")) ==
              ExpectedLevels(levels, board_test::ReferenceNumbering(board.state.Board.ConfList)));
}

}  // namespace
