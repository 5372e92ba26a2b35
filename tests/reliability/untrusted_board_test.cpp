// A board whose directories the board's own account (and every door
// program running as it) can write, processed by root: undo data that is
// not Dorvane's and journals that are not this board's are refused before
// anything is written, and nothing outside the board ever changes. A second
// board stands for "outside": the links and journals point into it.
#include <sys/mount.h>

#include "reliability/untrusted_board_support.h"
#include "shell/journal.h"

namespace {

using namespace reliability;

constexpr const char* kNotOurs = "not Dorvane's undo data";

// The directories whose files the fixture's edit changes, each with undo
// data of its own.
const char* const kUndoDirectories[] = {"WC", "WC/USERS", "WC/NODES", "WC/MSGS", "MAIL"};

enum class Planted { kLinkOutside, kFile, kMount, kBindMount };

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::kLinkOutside: return "a link to the other board's directory";
    case Planted::kFile: return "a plain file";
    case Planted::kMount: return "a mounted file system";
    case Planted::kBindMount: return "the other board's directory bound on it (same device)";
  }
  return "";
}

// Something other than Dorvane's directory named DORVANE.UND beside the
// files of a run: the run stops before it writes anything (no journal
// either), and the other board is untouched.
TEST(UntrustedBoard, UndoDirectoryThatIsNotDorvanesStopsProcessingUntouched) {
  for (const char* directory : kUndoDirectories) {
    for (Planted kind : {Planted::kLinkOutside, Planted::kFile, Planted::kMount, Planted::kBindMount}) {
      SCOPED_TRACE(std::string(directory) + "/DORVANE.UND as " + PlantedName(kind));
      if ((kind == Planted::kMount || kind == Planted::kBindMount) && !AsRoot()) continue;  // only root mounts
      SweepBoard other;
      ASSERT_EQ(other.Run(nullptr).exitCode, 0);  // with a journal and undo data of its own
      SweepBoard board;
      const fs::path undo = board.root / directory / "DORVANE.UND";
      if (kind == Planted::kLinkOutside) fs::create_directory_symlink(other.root / directory, undo);
      if (kind == Planted::kFile) support::WriteFile(undo, "a door program's notes\r\n");
      if (kind == Planted::kMount) {
        fs::create_directory(undo);
        if (::mount("tmpfs", undo.c_str(), "tmpfs", 0, "size=1m") != 0) {
          std::printf("%s: no file system can be mounted here, row left out\n", directory);
          continue;
        }
        board.beforeRemoval = [undo] { ::umount2(undo.c_str(), MNT_DETACH); };
        support::WriteFile(undo / "CONFDESC.DAT", "another disk's file");
      }
      if (kind == Planted::kBindMount) {
        fs::create_directory(undo);
        if (::mount((other.root / directory).c_str(), undo.c_str(), nullptr, MS_BIND, nullptr) != 0) {
          std::printf("%s: no directory can be bound here, row left out\n", directory);
          continue;
        }
        board.beforeRemoval = [undo] { ::umount2(undo.c_str(), MNT_DETACH); };
      }
      GiveToAccount(board);
      const Tree before = Everything(board.root);
      const Tree outside = Everything(other.root);

      const RunResult run = board.Run(nullptr);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(Shown(run).find(kNotOurs), std::string::npos) << Shown(run);
      EXPECT_TRUE(ShowsPath(Shown(run), undo, board)) << "the window does not name " << undo;
      EXPECT_FALSE(JournalLeft(board));
      EXPECT_EQ(Differences(before, Everything(board.root)), std::vector<std::string>{});
      EXPECT_EQ(Differences(outside, Everything(other.root)), std::vector<std::string>{});
      if (kind == Planted::kLinkOutside) {
        EXPECT_TRUE(fs::is_symlink(undo));
      }
    }
  }
}

enum class Replacement { kLinkOutside, kDirectory, kOtherFile };

const char* ReplacementName(Replacement kind) {
  switch (kind) {
    case Replacement::kLinkOutside: return "a link to the other board's";
    case Replacement::kDirectory: return "a directory";
    case Replacement::kOtherFile: return "another file with the same bytes";
  }
  return "";
}

// What is done on the board once its undo data were changed.
enum class Action { kNewRun, kUndo, kFinish };

const char* ActionName(Action action) {
  switch (action) {
    case Action::kNewRun: return "a new run";
    case Action::kUndo: return "--undo";
    case Action::kFinish: return "finishing the cut run";
  }
  return "";
}

// Puts something else under the name: a link to the other board's file of
// that name, a directory (for a directory: one holding copies of its
// files), or a copy of the same bytes under a new inode.
void Replace(const fs::path& path, const fs::path& outside, Replacement kind) {
  const fs::path aside = path.string() + ".aside";
  fs::rename(path, aside);
  switch (kind) {
    case Replacement::kLinkOutside:
      if (fs::is_directory(aside)) fs::create_directory_symlink(outside, path);
      else fs::create_symlink(outside, path);
      break;
    case Replacement::kDirectory:
      if (fs::is_directory(aside)) {
        fs::copy(aside, path, fs::copy_options::recursive);
      } else {
        fs::create_directory(path);
        support::WriteFile(path / "MSG000.DAT", support::ReadFile(aside));
      }
      break;
    case Replacement::kOtherFile:
      if (fs::is_directory(aside)) support::WriteFile(path, "not a directory");
      else fs::copy_file(aside, path);
      break;
  }
  // The original goes away, so that nothing of it is left to be found.
  fs::remove_all(aside);
}

// A name in DORVANE.UND that the journal names (a kept original, the
// message files of the deleted and of the cleared conference) or the
// directory itself, replaced after the run: a new run, the undo and the
// finishing of a cut run stop before they write anything.
TEST(UntrustedBoard, UndoEntryReplacedAfterTheRunIsRefusedUntouched) {
  const char* const kEntries[] = {"WC/DORVANE.UND/CONFDESC.DAT", "WC/MSGS/DORVANE.UND/MSG007.DAT",
                                  "WC/MSGS/DORVANE.UND/MSG000.DAT", "WC/DORVANE.UND"};
  for (const char* entry : kEntries) {
    for (Replacement kind : {Replacement::kLinkOutside, Replacement::kDirectory, Replacement::kOtherFile}) {
      for (Action action : {Action::kNewRun, Action::kUndo, Action::kFinish}) {
        SCOPED_TRACE(std::string(entry) + " replaced by " + ReplacementName(kind) + ", then " + ActionName(action));
        SweepBoard other;
        ASSERT_EQ(other.Run(nullptr).exitCode, 0);
        SweepBoard board;
        GiveToAccount(board);
        if (action == Action::kFinish) {
          // Cut once the message bases are done: every entry exists.
          ASSERT_NO_FATAL_FAILURE(RunCutAt(board, shell::DoneLine("UpdateMessageBase") + "\n"));
        } else {
          ASSERT_EQ(board.Run(nullptr).exitCode, 0);
        }
        const fs::path path = board.root / entry;
        ASSERT_TRUE(fs::exists(path)) << path << " was not made by the run";
        ASSERT_TRUE(fs::exists(other.root / entry));
        Replace(path, other.root / entry, kind);
        const fs::path undoDirectory = std::string(entry).ends_with("DORVANE.UND") ? path : path.parent_path();
        const Tree before = Everything(board.root);
        const Tree outside = Everything(other.root);

        board.undo = action == Action::kUndo;
        board.restart = action == Action::kFinish;
        const RunResult run = board.Run(nullptr);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(Shown(run).find(kNotOurs), std::string::npos) << Shown(run);
        EXPECT_TRUE(ShowsPath(Shown(run), undoDirectory, board)) << "the window does not name " << undoDirectory;
        EXPECT_EQ(Differences(before, Everything(board.root)), std::vector<std::string>{});
        EXPECT_EQ(Differences(outside, Everything(other.root)), std::vector<std::string>{});
      }
    }
  }
}

// Entries that the journal does not name (a sysop's note, a file a door
// program left) are never removed with the undo data: not by the next run,
// which drops the undo data of this one, and not by the undo.
TEST(UntrustedBoard, EntriesTheJournalDoesNotNameStayInTheUndoDirectory) {
  const std::map<std::string, std::string> kExtras = {{"WC/DORVANE.UND/README.TXT", "the sysop's note\r\n"},
                                                      {"WC/MSGS/DORVANE.UND/MSG099.DAT", "a door's file"}};
  for (Action action : {Action::kNewRun, Action::kUndo}) {
    SCOPED_TRACE(ActionName(action));
    SweepBoard board;
    GiveToAccount(board);
    const Tree original = ReadWholeBoard(board.root);
    ASSERT_EQ(board.Run(nullptr).exitCode, 0);
    for (const auto& [name, bytes] : kExtras) support::WriteFile(board.root / name, bytes);
    board.undo = action == Action::kUndo;
    const RunResult run = board.Run(nullptr);
    EXPECT_EQ(run.exitCode, 0) << Shown(run);
    const Tree now = ReadWholeBoard(board.root);
    for (const auto& [name, bytes] : kExtras) {
      const std::string* found = Find(now, name);
      EXPECT_TRUE(found != nullptr && *found == bytes) << name << " was not left as it was";
    }
    if (action == Action::kUndo) {
      // Everything else is as before the run (the log keeps the undo's block).
      EXPECT_NE(run.noticeScreens.find("Undo is complete!"), std::string::npos);
      Tree expected = original, found = now;
      for (const auto& [name, bytes] : kExtras) expected[name] = bytes;
      expected.erase("DORVANE.LOG");
      found.erase("DORVANE.LOG");
      EXPECT_EQ(Differences(expected, found), std::vector<std::string>{});
    }
  }
}

}  // namespace
