/*
 * Runs four steps one at a time, each on a fresh board, with durable writing on and then off, and
 * collects the path of every flush through the fault hook. A durable step must flush its own file
 * once and no other; without durability nothing may be flushed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

TEST(InPlaceSteps, FlushTheirFileBeforeTheNextStepWhenDurable) {
  struct Case {
    const char* name;
    std::function<void(shell::RunState&)> step;
    std::string file;
  };
  const Case cases[] = {
      {"MAKEWILD.DAT", support::StepNamed("UpdateMakeWild"), "WC/MAKEWILD.DAT"},
      {"NODEINFO.DAT", support::StepNamed("UpdateNodeInfo"), "WC/NODES/NODEINFO.DAT"},
      {"SECLEVEL.DAT", support::StepNamed("UpdateSecLevels"), "WC/SECLEVEL.DAT"},
      {"ALLUSERS.DAT", support::StepNamed("UpdateAllUsers"), "WC/USERS/ALLUSERS.DAT"},
  };
  for (bool durable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (durable ? " durable" : ""));
      Board board(builder::BoardOptions{});
      board.MoveBefore(9, 0);
      board.AsAfterEarlierSteps();
      board.state.Dos.Durable = durable;
      std::vector<std::string> flushed;
      // The hook sees other kinds of call too, so only flushes go into the list.
      board.state.Dos.Fault = [&](dos::IoCall call, const std::string& hostPath) {
        if (call == dos::IoCall::kFlush) flushed.push_back(hostPath);
        return 0;
      };
      c.step(board.state);
      const std::string expected = board.dir / c.file;
      // Comparing whole lists also catches a second flush.
      EXPECT_EQ(flushed, durable ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }
  }
}

}  // namespace
