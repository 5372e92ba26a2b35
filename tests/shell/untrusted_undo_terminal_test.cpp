// The built program, run by root in a real terminal on a board where the
// board's account has made the message directory's DORVANE.UND a link to a
// directory of its choosing: the run stops in a window, ends with exit code
// 1, and the linked directory keeps every file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board_builder/board_builder.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScript =
    "./dorvane\n"
    "printf '\\r[exit:%d]\\n' \"$?\"\n"
    "sleep 600\n";

std::string Dump(const shelltest::PaneCells& cells) {
  std::string text;
  for (int row = 0; row < static_cast<int>(cells.size()); ++row) text += shelltest::PaneRow(cells, row) + "\n";
  return text;
}

TEST(UntrustedUndoTerminal, LinkedUndoDirectoryStopsTheRunInAWindowAndTouchesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  support::TempDir board{"dorvane-tmux"};
  support::TempDir outside{"dorvane-outside"};
  const fs::path directory = board.path;
  builder::BoardOptions options;
  options.Mailers = options.Log = true;
  builder::BuildBoard(directory.string(), options);
  support::WriteFile(outside / "KEEP.TXT", "the account's file\r\n");
  support::WriteFile(outside / "deeper/MSG001.DAT", "not a message base\r\n");
  // The board belongs to the board's account; root runs the program.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) ::lchown(entry.path().c_str(), 65534, 65534);
  const fs::path link = directory / "WC" / "MSGS" / "DORVANE.UND";
  fs::create_directory_symlink(outside.path, link);
  fs::copy_file(DORVANE_BINARY, directory / "dorvane");
  const support::FileTree outsideBefore = support::ReadTree(outside.path);
  const support::FileTree boardBefore = support::ReadTree(directory);

  shelltest::TmuxSession session;
  shelltest::PaneCells cells;
  ASSERT_TRUE(session.Start(directory, kScript));
  ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump(cells);
  // Conference 0 behind conference 2, then processing.
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump(cells);
  session.SendKeys({"Right", "Right", "M-i", "F10"});
  EXPECT_TRUE(session.WaitForText("not Dorvane's undo data", &cells, std::chrono::seconds(10))) << Dump(cells);
  session.SendKeys({"Space"});
  EXPECT_TRUE(session.WaitForText("[exit:1]", &cells, std::chrono::seconds(15))) << Dump(cells);
  session.Kill();

  EXPECT_EQ(support::ReadTree(outside.path), outsideBefore);
  EXPECT_TRUE(fs::is_symlink(link));
  support::FileTree boardAfter = support::ReadTree(directory);
  std::erase_if(boardAfter, [](const auto& file) { return file.first.front() == '.'; });
  support::FileTree expected = boardBefore;
  std::erase_if(expected, [](const auto& file) { return file.first.front() == '.'; });
  for (const auto& [name, bytes] : expected) {
    auto found = boardAfter.find(name);
    EXPECT_TRUE(found != boardAfter.end() && found->second == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : boardAfter) EXPECT_EQ(expected.count(name), 1u) << name << " left behind";
  EXPECT_FALSE(fs::exists(directory / "WC" / "DORVANE.JNL"));
}

}  // namespace
