// Root's run on a board that belongs to the board's own account: what the
// run makes is the account's, so the account's own runs and its undo of
// root's run work.
#include <grp.h>
#include <sys/stat.h>

#include "reliability/untrusted_board_support.h"

namespace {

using namespace reliability;

// The run in a child that has become the account; its exit code.
int RunAsAccount(SweepBoard& board, bool undo) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kAccountGroup) != 0 || ::setuid(kAccount) != 0) ::_exit(126);
    board.undo = undo;
    const RunResult result = board.Run(nullptr);
    const char* const ending = undo ? "Undo is complete!" : "Process is complete!";
    ::_exit(result.exitCode == 0 && result.noticeScreens.find(ending) == std::string::npos ? 125 : result.exitCode);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Names under root (links not followed) that the account does not own.
std::vector<std::string> NotTheAccounts(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (st.st_uid != kAccount || st.st_gid != kAccountGroup)
      names.push_back(fs::relative(entry.path(), root).string() + " (" + std::to_string(st.st_uid) + ":" +
                      std::to_string(st.st_gid) + ")");
  }
  return names;
}

TEST(AccountOwner, RootsRunLeavesTheAccountsBoardToTheAccount) {
  if (!AsRoot()) GTEST_SKIP() << "needs root";
  // Host paths and no log yet: the run makes DORVANE.LOG.
  SweepBoard board(nullptr, kSecondBoard);
  GiveToAccount(board);
  const Tree original = ReadTree(board.root);
  ASSERT_FALSE(fs::exists(board.root / "DORVANE.LOG"));

  const RunResult run = board.Run(nullptr);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_TRUE(JournalLeft(board));
  ASSERT_TRUE(fs::exists(board.root / "WC" / "DORVANE.UND"));
  ASSERT_TRUE(fs::exists(board.root / "DORVANE.LOG"));
  EXPECT_EQ(NotTheAccounts(board.root), std::vector<std::string>{});

  // The account undoes root's run: every file back, the log with the undo's block.
  EXPECT_EQ(RunAsAccount(board, true), 0);
  Tree undone = ReadTree(board.root);
  EXPECT_NE(undone["DORVANE.LOG"].find("Undo of the run of "), std::string::npos);
  undone.erase("DORVANE.LOG");
  undone.erase("Dorvane.err");
  EXPECT_EQ(Differences(original, undone), std::vector<std::string>{});

  // And runs the edit itself, dropping what is left of root's run.
  EXPECT_EQ(RunAsAccount(board, false), 0);
  EXPECT_TRUE(RunCompleted(board));
  EXPECT_EQ(NotTheAccounts(board.root), std::vector<std::string>{});
}

// Root's run, then the account's own run on the board root's run left
// (which drops root's undo data), then the account's undo of its run: the
// board as root's run left it.
TEST(AccountOwner, TheAccountsRunAfterRootsDropsItsUndoDataAndIsUndone) {
  if (!AsRoot()) GTEST_SKIP() << "needs root";
  SweepBoard board;
  GiveToAccount(board);
  ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  Tree processed = ReadTree(board.root);
  processed.erase("DORVANE.LOG");

  EXPECT_EQ(RunAsAccount(board, false), 0) << "the account's run over root's undo data";
  EXPECT_TRUE(RunCompleted(board));
  EXPECT_EQ(RunAsAccount(board, true), 0) << "the account's undo of its run";
  Tree undone = ReadTree(board.root);
  undone.erase("DORVANE.LOG");
  undone.erase("Dorvane.err");
  EXPECT_EQ(Differences(processed, undone), std::vector<std::string>{});
}

}  // namespace
