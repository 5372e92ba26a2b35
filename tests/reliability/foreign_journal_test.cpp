// A journal that is not this board's: copied from another board, naming a
// path of another board in any of its entries, or carried along with a
// copy of the whole board. Finishing and undoing refuse it before anything
// is written, on this board, on the other and on the original of a copy;
// a damaged journal is refused as damaged.
#include <cstdio>
#include <cstdlib>

#include "reliability/keyed_run.h"
#include "reliability/untrusted_board_support.h"
#include "shell/journal.h"

namespace {

using namespace reliability;

// What is done with the journal: --undo and a new run (which drops the
// undo data the journal names) after a completed run, or the finishing of
// a cut run at the next start.
enum class Action { kUndo, kNewRun, kFinish };

const char* ActionName(Action action) {
  switch (action) {
    case Action::kUndo: return "--undo";
    case Action::kNewRun: return "a new run";
    case Action::kFinish: return "finishing";
  }
  return "";
}

// A board as its second run left it (so that its journal also names the
// first run's undo data, which the second dropped): processed, for the undo
// and a new run, or cut once its message bases were done, for the finish.
void Prepare(SweepBoard& board, Action action) {
  GiveToAccount(board);
  ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  if (action != Action::kFinish) {
    ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  } else {
    ASSERT_NO_FATAL_FAILURE(RunCutAt(board, shell::DoneLine("UpdateMessageBase") + "\n"));
  }
}

RunResult Act(SweepBoard& board, Action action) {
  board.undo = action == Action::kUndo;
  board.restart = action == Action::kFinish;
  const RunResult result = board.Run(nullptr);
  board.undo = board.restart = false;
  return result;
}

bool RefusedAsForeign(const RunResult& result) {
  const std::string shown = Shown(result);
  return shown.find("DORVANE.JNL belongs to another board") != std::string::npos ||
         shown.find("DORVANE.JNL names a file outside this board") != std::string::npos;
}

struct ForeignJournal {
  const char* name;
  // Makes the board's journal name the other board; returns how many
  // fields it changed (0: the journal has no such entry).
  std::function<int(SweepBoard& board, const SweepBoard& other)> plant;
};

// Every line of one of these kinds names the other board where it named
// this one.
std::function<int(SweepBoard&, const SweepBoard&)> Redirect(std::vector<std::string> keywords) {
  return [keywords](SweepBoard& board, const SweepBoard& other) {
    int changed = 0;
    for (const std::string& keyword : keywords) changed += RedirectPaths(JournalPath(board), keyword, board.root, other.root);
    return changed;
  };
}

// A move's file name made to climb out of its directory into the other
// board's message directory.
int MoveOutOfItsDirectory(SweepBoard& board, const SweepBoard& other) {
  const std::string climbing = fs::relative(other.root / "WC" / "MSGS" / "MSG002.DAT", board.root / "WC" / "MSGS");
  std::string text;
  int changed = 0;
  for (std::string line : Lines(support::ReadFile(JournalPath(board)))) {
    const std::string name = "=" + Escaped("MSG002.DAT") + " ";
    for (std::size_t at; line.rfind("move ", 0) == 0 && (at = (line + " ").find(name)) != std::string::npos;) {
      line.replace(at + 1, name.size() - 2, Escaped(climbing));
      ++changed;
    }
    text += line + "\n";
  }
  support::WriteFile(JournalPath(board), text);
  return changed;
}

// Entries by the kind of line that holds them ("dropentry", "left",
// "board" and "logpath" only where the journal has such lines).
const ForeignJournal kForeignJournals[] = {
    {"copied from the other board",
     [](SweepBoard& board, const SweepBoard& other) {
       fs::copy_file(JournalPath(other), JournalPath(board), fs::copy_options::overwrite_existing);
       return 1;
     }},
    {"a drop entry naming the other board", Redirect({"drop"})},
    {"a dropped file naming the other board", Redirect({"dropentry"})},
    {"a keep entry naming the other board", Redirect({"keep"})},
    {"a file entry naming the other board", Redirect({"file"})},
    {"a file left by a step naming the other board", Redirect({"left"})},
    {"the moves' directory on the other board", Redirect({"movedir"})},
    {"a move climbing out of its directory", MoveOutOfItsDirectory},
    {"the message directory on the other board", Redirect({"msgdir"})},
    {"the drive mapped to the other board", Redirect({"drive"})},
    {"the WildCat! directory on the other board", Redirect({"board"})},
    {"the log on the other board", Redirect({"log", "logpath"})},
};

TEST(ForeignJournal, NamingAnotherBoardIsRefusedWithNothingChanged) {
  for (const ForeignJournal& c : kForeignJournals) {
    for (Action action : {Action::kUndo, Action::kNewRun, Action::kFinish}) {
      SCOPED_TRACE(std::string(c.name) + ", " + ActionName(action));
      SweepBoard board, other;
      ASSERT_NO_FATAL_FAILURE(Prepare(board, action));
      ASSERT_NO_FATAL_FAILURE(Prepare(other, action));
      if (c.plant(board, other) == 0) {
        // A cut run's journal may have let go of entries its done units no
        // longer need; a completed run's journal must have them all.
        if (action == Action::kFinish) {
          std::printf("%s: not in the journal of a cut run\n", c.name);
        } else {
          ADD_FAILURE() << "the journal has no such entry naming a path of the board:\n"
                        << support::ReadFile(JournalPath(board));
        }
        continue;
      }
      const Tree before = Everything(board.root), outside = Everything(other.root);
      const RunResult result = Act(board, action);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_TRUE(RefusedAsForeign(result)) << Shown(result);
      EXPECT_EQ(Differences(before, Everything(board.root)), std::vector<std::string>{});
      EXPECT_EQ(Differences(outside, Everything(other.root)), std::vector<std::string>{});
    }
  }
}

// The board copied whole with cp -a, the copy's DORVANE.CFG pointed at the
// copy: its journal names the original's files, and neither finishing nor
// undoing the copy may write the original (or the copy).
TEST(ForeignJournal, CopiedBoardDoesNotUndoOrFinishTheOriginal) {
  for (Action action : {Action::kUndo, Action::kNewRun, Action::kFinish}) {
    SCOPED_TRACE(ActionName(action));
    SweepBoard original, copy;
    ASSERT_NO_FATAL_FAILURE(Prepare(original, action));
    fs::remove_all(copy.root);
    const std::string command = "cp -a '" + original.root.string() + "' '" + copy.root.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path cfg = copy.root / "DORVANE.CFG";
    std::string text = support::ReadFile(cfg);
    const std::size_t at = text.find(original.root.string());
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, original.root.string().size(), copy.root.string());
    support::WriteFile(cfg, text);
    const Tree originalBefore = Everything(original.root), copyBefore = Everything(copy.root);

    const RunResult result = Act(copy, action);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(RefusedAsForeign(result)) << Shown(result);
    // The last words say it too, with the board the journal was written for.
    EXPECT_NE(result.lastWords.find("DORVANE.JNL belongs to another board:\n" + fs::canonical(original.root).string()),
              std::string::npos)
        << result.lastWords;
    EXPECT_EQ(Differences(copyBefore, Everything(copy.root)), std::vector<std::string>{});
    EXPECT_EQ(Differences(originalBefore, Everything(original.root)), std::vector<std::string>{});
  }
}

// Damage is refused as it always was: a read error (100) whose report
// names the journal.
TEST(ForeignJournal, GarbledOrTruncatedJournalIsARunTimeErrorWithNothingChanged) {
  const std::pair<const char*, std::function<std::string(const std::string&)>> kDamages[] = {
      {"a garbled line", [](const std::string& text) {
         const std::size_t at = text.find("\ninitial ");
         return text.substr(0, at) + "\nconf x" + text.substr(at);
       }},
      {"cut before its first unit", [](const std::string& text) { return text.substr(0, text.find("\nbegin\n") / 2); }},
  };
  for (const auto& [name, damage] : kDamages) {
    for (Action action : {Action::kUndo, Action::kFinish}) {
      SCOPED_TRACE(std::string(name) + ", " + ActionName(action));
      SweepBoard board;
      ASSERT_NO_FATAL_FAILURE(Prepare(board, action));
      support::WriteFile(JournalPath(board), damage(support::ReadFile(JournalPath(board))));
      const Tree before = Everything(board.root);
      std::string lastWords;
      const RunResult result =
          RunWithKeys(board, KeyedRun{.keys = kFinishKeys, .undo = action == Action::kUndo}, nullptr, &lastWords);
      EXPECT_EQ(result.exitCode, 100);
      EXPECT_NE(lastWords.find(JournalPath(board).string()), std::string::npos) << lastWords;
      EXPECT_EQ(Differences(before, Everything(board.root)), std::vector<std::string>{});
    }
  }
}

}  // namespace
