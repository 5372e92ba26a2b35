// The moves of a message plan as the mode they are told makes them, not as
// the run the DOS layer records would.
#include <gtest/gtest.h>

#include <memory>

#include "board/disk_directories.h"
#include "board/message_moves.h"
#include "board_fixture.h"
#include "dos/run/keep.h"

namespace {

using namespace board_test;

TEST(MessageMoves, ADeletedFileIsSetAsideOrDeletedAsTheModeSays) {
  struct Case {
    bool setAside;
    bool runRecorded;  // a run record that says the opposite, or none
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setAside ? "set aside" : "deleted") + (c.runRecorded ? ", run recorded" : ""));
    builder::BoardOptions options;
    options.Conferences = 3;
    options.SeparateMsgPath = false;
    Board board(options);
    board.Delete(2);  // the last: no file takes its names
    if (c.runRecorded) {
      board.state.Dos.Run = std::make_shared<dos::RunRecord>();
      board.state.Dos.Run->KeepForUndo = !c.setAside;
    }
    const fs::path deleted = board.MessageFile(2, "MSG002.DAT");
    const fs::path kept = deleted.parent_path() / dos::kKeepDirectoryName / "MSG002.DAT";
    const std::string content = ReadFile(deleted);
    board::CarryOutMessagePlan(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList,
                               board::PlanMessageBase(board.state.Dos, board.state.Board.ConfList),
                               {.SetAside = c.setAside});
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(fs::exists(kept), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(ReadFile(kept), content);
    }
  }
}

}  // namespace
