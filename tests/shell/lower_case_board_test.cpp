// A board kept in lower case, as a DOS emulator's drive often holds it: the
// steps find its files and every name they make or rename to is lower case.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/disk_directories.h"
#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

std::string Lower(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

// Every name below root (root itself included) put in lower case.
void LowerCaseNames(const fs::path& root) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path());
  paths.push_back(root);
  // Deepest first, so that a directory is renamed after what it holds.
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
  for (const fs::path& path : paths) fs::rename(path, path.parent_path() / Lower(path.filename()));
}

TEST(LowerCaseBoard, FilesMadeOrRenamedByTheStepsAreLowerCase) {
  builder::BoardOptions options;
  options.Conferences = 10;
  Board board(options);
  LowerCaseNames(board.dir / "WC");
  const support::FileTree before = support::ReadTree(board.dir / "wc");
  board.MoveBefore(9, 0);
  board.Delete(3);
  board.Clear(6);
  board.AsAfterEarlierSteps();

  std::vector<std::string> created;
  board.state.Dos.Fault = [&](dos::IoCall call, const std::string& path) {
    if (call == dos::IoCall::kCreate) created.push_back(fs::path(path).filename());
    return 0;
  };
  const board::MessagePlan plan = board::PlanMessageBase(board.state.Dos, board.state.Board.ConfList);
  ASSERT_FALSE(plan.Moves.empty());
  for (const board::MessageMove& move : plan.Moves) {
    const std::string name = fs::path(move.To).filename();
    EXPECT_EQ(name, Lower(name)) << move.From;
  }
  support::CarryOutStepNamed(board.state, "UpdateConfDesc");
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);

  EXPECT_EQ(created, (std::vector<std::string>{"confdesc.$$$", "allusers.$$$"}));
  const support::FileTree after = support::ReadTree(board.dir / "wc");
  for (const auto& [name, content] : after) EXPECT_EQ(name, Lower(name));
  EXPECT_EQ(after.at("confdesc.dvn"), before.at("confdesc.dat"));
  EXPECT_EQ(after.at("users/allusers.dvn"), before.at("users/allusers.dat"));
  // The message-base files: every live conference's under its new number.
  support::FileTree messages, expected;
  for (const auto& [name, content] : after)
    if (name.rfind("msgs", 0) == 0) messages[name] = content;
  int counter = 0;
  for (const auto& node : board.state.Board.ConfList) {
    if (node.Deleted) continue;
    for (const char* extension : {"DAT", "DIA", "IX", "CRC", "ORIGIN"})
      if (!node.Cleared && builder::HasMessageFile(options, node.Number, extension))
        expected[(node.Number == builder::kSeparateMsgConference ? "msgs2/" : "msgs/") +
                 Lower(builder::MessageFileName(counter, extension))] =
            builder::MessageFileContent(node.Number, extension);
    ++counter;
  }
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(messages.at("msgs/msg000.dat"), "conf 9 DAT");
}

}  // namespace
