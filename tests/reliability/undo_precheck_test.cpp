// The undo checks everything before it changes anything. After a completed
// run each kept original, each set-aside message file and each message file
// the run renamed is removed or replaced in turn: the undo either refuses
// with nothing changed, or (a renamed message file changed in place or
// rewritten under a new inode, as a message packer does) puts everything
// back, that file's new contents under its old name. A record or mail file
// changed since the run is named in the question, whose answer is then N.
#include <cstdio>

#include "reliability/keyed_run.h"
#include "reliability/untrusted_board_support.h"

namespace {

using namespace reliability;

enum class Tampering { kRemoved, kReplaced, kAppended, kNewInode };

const char* TamperingName(Tampering how) {
  switch (how) {
    case Tampering::kRemoved: return "removed";
    case Tampering::kReplaced: return "replaced by another file";
    case Tampering::kAppended: return "changed in place";
    case Tampering::kNewInode: return "rewritten under a new inode";
  }
  return "";
}

void Tamper(const fs::path& path, Tampering how) {
  const std::string posted = "a message posted since the run\r\n";
  switch (how) {
    case Tampering::kRemoved: fs::remove(path); break;
    case Tampering::kReplaced:
      fs::remove(path);
      support::WriteFile(path, "someone else's file\r\n");
      break;
    case Tampering::kAppended: {
      std::ofstream out(path, std::ios::binary | std::ios::app);
      out << posted;
      break;
    }
    case Tampering::kNewInode: {
      const fs::path packed = path.string() + ".pak";
      support::WriteFile(packed, support::ReadFile(path) + posted);
      fs::rename(packed, path);
      break;
    }
  }
}

// What the undo makes of a tampered file: it refuses and changes nothing,
// or it puts everything back.
enum class Undo { kRefused, kDone };

struct Case {
  std::string file;  // relative to the board
  Tampering how;
  Undo undo;
};

bool InUndoData(const std::string& name) { return name.find("DORVANE.UND/") != std::string::npos; }

// The cases, from a run of the edit on the board.
std::vector<Case> Cases(const Tree& original, const Tree& processed) {
  std::vector<Case> cases;
  for (const auto& [name, bytes] : processed) {
    if (InUndoData(name)) {
      // A kept original, or a deleted or cleared conference's file.
      cases.push_back({name, Tampering::kRemoved, Undo::kRefused});
      cases.push_back({name, Tampering::kReplaced, Undo::kRefused});
    } else if (IsMessageFile(name) && !support::IsRunRecord(name)) {
      const std::string* old = Find(original, name);
      if (old != nullptr && *old == bytes) continue;  // not renamed
      cases.push_back({name, Tampering::kRemoved, Undo::kRefused});
      cases.push_back({name, Tampering::kAppended, Undo::kDone});
      cases.push_back({name, Tampering::kNewInode, Undo::kDone});
    }
  }
  return cases;
}

constexpr std::size_t kShards = 4;

class UndoPrecheck : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UndoPrecheck, EachUndoFileRemovedOrReplacedRefusesOrUndoesWhole) {
  SweepBoard board;
  GiveToAccount(board);
  const Tree original = ReadWholeBoard(board.root);
  ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  const std::vector<Case> cases = Cases(original, ReadWholeBoard(board.root));
  ASSERT_GT(cases.size(), 50u);
  int refused = 0, undone = 0, wrong = 0;
  for (std::size_t index = GetParam(); index < cases.size(); index += kShards) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.file + " " + TamperingName(c.how));
    board.Reset();
    GiveToAccount(board);
    ASSERT_EQ(board.Run(nullptr).exitCode, 0);
    const fs::path path = board.root / c.file;
    // Where the file's contents stood before the run.
    const std::string moved = support::ReadFile(path);
    std::string oldName;
    for (const auto& [name, bytes] : original)
      if (bytes == moved && IsMessageFile(name)) oldName = name;
    Tamper(path, c.how);
    const Tree tampered = Everything(board.root);

    board.undo = true;
    const RunResult undo = board.Run(nullptr);
    board.undo = false;
    std::vector<std::string> problems;
    if (c.undo == Undo::kRefused) {
      ++refused;
      problems = Differences(tampered, Everything(board.root));
      if (undo.exitCode != 1) problems.push_back("the undo ended with " + std::to_string(undo.exitCode));
      // A replaced undo file may be refused as undo data that is not Dorvane's.
      const std::string shown = Shown(undo);
      if (shown.find("Nothing was changed") == std::string::npos &&
          shown.find("not Dorvane's undo data") == std::string::npos)
        problems.push_back("no window says nothing was changed");
    } else {
      ++undone;
      if (oldName.empty()) problems.push_back("no file before the run held these contents");
      Tree expected = original, now = ReadWholeBoard(board.root);
      expected[oldName] = tampered.at(c.file);
      expected.erase("DORVANE.LOG");
      now.erase("DORVANE.LOG");
      problems = Differences(expected, now);
      if (undo.exitCode != 0) problems.push_back("the undo ended with " + std::to_string(undo.exitCode));
      if (undo.noticeScreens.find("Undo is complete!") == std::string::npos) problems.push_back("no end of the undo shown");
    }
    if (!problems.empty()) {
      ++wrong;
      ADD_FAILURE() << c.file << " " << TamperingName(c.how) << ", then --undo:\n" << Join(problems);
    }
  }
  std::printf("undo precheck, shard %zu: %d refusals, %d undos, %d wrong\n", GetParam(), refused, undone, wrong);
}

INSTANTIATE_TEST_SUITE_P(Shards, UndoPrecheck, ::testing::Range<std::size_t>(0, kShards));

// A record file and a mail file changed since the run (a user who
// registered, a mail program's new area): the question names the change,
// and Enter, its default, answers N with nothing changed.
TEST(UndoQuestion, BoardFileChangedSinceTheRunIsNamedAndTheDefaultIsNo) {
  for (const char* file : {"WC/USERS/ALLUSERS.DAT", "MAIL/AREAS.BBS"}) {
    SCOPED_TRACE(file);
    SweepBoard board;
    GiveToAccount(board);
    ASSERT_EQ(board.Run(nullptr).exitCode, 0);
    const fs::path path = board.root / file;
    std::string bytes = support::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x20;
    support::WriteFile(path, bytes);
    const Tree changed = Everything(board.root);

    const RunResult undo = RunWithKeys(board, KeyedRun{.keys = {screen::kKeyEnter, ' ', ' '}, .undo = true});
    EXPECT_NE(Upper(Shown(undo)).find("CHANGED SINCE THE RUN"), std::string::npos) << Shown(undo);
    EXPECT_NE(Upper(Shown(undo)).find(Upper(FileName(file))), std::string::npos) << "the question does not name " << file;
    EXPECT_EQ(undo.noticeScreens.find("Undo is complete!"), std::string::npos);
    EXPECT_EQ(Differences(changed, Everything(board.root)), std::vector<std::string>{});
  }
}

}  // namespace
