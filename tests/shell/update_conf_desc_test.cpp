#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

// CONFDESC.DAT as the rewrite must leave it, record by record from the old file.
Bytes ExpectedConfDesc(const conferences::ConfList& list, const Bytes& old) {
  Bytes expected;
  int counter = 0;
  for (const auto& node : list) {
    if (node.Deleted) continue;
    Bytes record(old.begin() + node.Number * 600, old.begin() + node.Number * 600 + 600);
    record[590] = static_cast<uint8_t>(counter);
    record[591] = static_cast<uint8_t>(counter >> 8);
    if (node.Cleared) {
      record[0] = 24;
      std::memcpy(&record[1], "Cleared by Dorvane v3.0!", 24);
    }
    expected.insert(expected.end(), record.begin(), record.end());
    ++counter;
  }
  return expected;
}

TEST(UpdateConfDesc, RewritesInListOrderAndKeepsTheOldFileAsBackup) {
  struct Case {
    const char* name;
    std::function<void(Board&)> edit;
    bool deletionsMade;
  };
  const Case cases[] = {
      {"nothing changed", [](Board&) {}, false},
      {"7 moved in front of 2", [](Board& b) { b.MoveBefore(7, 2); }, false},
      {"3 deleted", [](Board& b) { b.Delete(3); }, true},
      {"5 cleared", [](Board& b) { b.Clear(5); }, false},
      {"7 moved to the front and cleared",
       [](Board& b) {
         b.MoveBefore(7, 0);
         b.Clear(7);
       },
       false},
      {"0 moved to the end, 4 deleted, 8 cleared",
       [](Board& b) {
         b.MoveBefore(0, std::nullopt);
         b.Delete(4);
         b.Clear(8);
       },
       true},
      {"all deleted",
       [](Board& b) {
         for (auto& node : b.state.Board.ConfList) node.Deleted = true;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(builder::BoardOptions{});
    c.edit(board);
    const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
    board.state.Board.DeletionsMade = !c.deletionsMade;  // the step sets it itself

    support::CarryOutStepNamed(board.state, "UpdateConfDesc");

    const Bytes written = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
    EXPECT_EQ(written, ExpectedConfDesc(board.state.Board.ConfList, old));
    EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DVN")), old);
    EXPECT_FALSE(fs::exists(board.WildcatFile("CONFDESC.$$$")));
    EXPECT_EQ(board.state.Board.DeletionsMade, c.deletionsMade);
  }
}

TEST(UpdateConfDesc, ShowsEachRecordAsWrittenAndClosesItsWindow) {
  Board board(builder::BoardOptions{});
  board.MoveBefore(7, 2);
  board.Clear(5);
  const std::string rowBefore = screen::RowText(board.state.Screen, 11);
  support::CarryOutStepNamed(board.state, "UpdateConfDesc");
  EXPECT_TRUE(board.backend.ShowedTitle("Status"));
  EXPECT_TRUE(board.backend.Showed("Rewriting CONFDESC.DAT file!", "Conf: " + builder::ConferenceName(7)));
  EXPECT_TRUE(board.backend.Showed("Rewriting CONFDESC.DAT file!", "Conf: Cleared by Dorvane v3.0!"));
  EXPECT_FALSE(board.backend.Showed("Rewriting CONFDESC.DAT file!", "Conf: " + builder::ConferenceName(5)));
  EXPECT_EQ(screen::RowText(board.state.Screen, 11), rowBefore);
  EXPECT_TRUE(board.state.Screen.Stack.empty());
}

TEST(UpdateConfDesc, ReplacesAnEarlierBackupAndKeepsTheFileMode) {
  Board board(builder::BoardOptions{});
  WriteBytes(board.WildcatFile("CONFDESC.DVN"), Bytes{'o', 'l', 'd'});
  fs::permissions(board.WildcatFile("CONFDESC.DAT"), fs::perms(0640));
  const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
  board.Delete(0);
  support::CarryOutStepNamed(board.state, "UpdateConfDesc");
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DVN")), old);
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")).size(), 9u * 600);
  EXPECT_EQ(fs::status(board.WildcatFile("CONFDESC.DAT")).permissions(), fs::perms(0640));
}

TEST(UpdateConfDesc, WorksWithHostPaths) {
  builder::BoardOptions options;
  options.DosPaths = false;
  Board board(options);
  const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
  board.MoveBefore(9, 0);
  support::CarryOutStepNamed(board.state, "UpdateConfDesc");
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")), ExpectedConfDesc(board.state.Board.ConfList, old));
}

TEST(UpdateConfDesc, MissingFileIsFatalAndNothingIsWritten) {
  Board board(builder::BoardOptions{});
  fs::remove(board.WildcatFile("CONFDESC.DAT"));
  EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateConfDesc"); }),
            "Error opening: C:\\WC\\CONFDESC.DAT");
  EXPECT_FALSE(fs::exists(board.WildcatFile("CONFDESC.$$$")));
  EXPECT_FALSE(fs::exists(board.WildcatFile("CONFDESC.DVN")));
}

TEST(UpdateConfDesc, TemporaryFileThatCannotBeCreatedIsFatal) {
  Board board(builder::BoardOptions{});
  fs::create_directory(board.WildcatFile("CONFDESC.$$$"));  // a directory in its place
  const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
  EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateConfDesc"); }),
            "Error opening: C:\\WC\\CONFDESC.$$$");
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")), old);
}

TEST(UpdateConfDesc, ANumberPastTheEndIsTheReadErrorWithTheFileIntact) {
  Board board(builder::BoardOptions{});
  board.Find(4)->Number = 40;
  const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateConfDesc"); }), dos::kReadError);
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")), old);
  EXPECT_FALSE(fs::exists(board.WildcatFile("CONFDESC.DVN")));
}

TEST(UpdateConfDesc, WindowThatCannotBeShown) {
  // Before processing: the step ends with only an empty CONFDESC.$$$.
  Board board(builder::BoardOptions{});
  board.Delete(2);
  const Bytes old = ReadBytes(board.WildcatFile("CONFDESC.DAT"));
  board.state.Processing = false;
  board.state.Pool.Fault = [](std::size_t) { return true; };
  support::CarryOutStepNamed(board.state, "UpdateConfDesc");
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")), old);
  EXPECT_EQ(fs::file_size(board.WildcatFile("CONFDESC.$$$")), 0u);
  EXPECT_FALSE(board.state.Board.DeletionsMade);
  // Once processing has begun: the run-time error for exhausted memory.
  board.state.Processing = true;
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateConfDesc"); }), dos::kHeapOverflow);
  EXPECT_EQ(ReadBytes(board.WildcatFile("CONFDESC.DAT")), old);
}

}  // namespace
