// What a run leaves to be printed once the terminal is given back: the
// closing line, and for each error what failed on which host file and why.
// Also the log's check before processing, which must stop a run that could
// not write its log before any board file is touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "dos/run_time_error.h"
#include "log/action_log.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"
#include "support/conf_list.h"
#include "support/run_state_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::ReadFile;
using support::WriteFile;

class LastWordsTest : public shelltest::ShellTest {
 protected:
  void MakeBoard(bool log = false) { builder::BuildBoard(directory.string(), Options(log)); }
  // A fresh state for the next run in one test, its windows closed.
  void NextRun() {
    support::CloseLeftWindows(state->Screen);
    NewState();
  }
  // The next run on a board built anew (and no log left of the last one).
  void NextRunOnNewBoard(const builder::BoardOptions& options) {
    NextRun();
    support::RemoveTree(directory / "WC");
    support::RemoveTree(directory / "MAIL");
    fs::remove(directory / "DORVANE.LOG");
    builder::BuildBoard(directory.string(), options);
  }
  builder::BoardOptions Options(bool log = false) const {
    builder::BoardOptions options;
    options.Conferences = 5;
    options.Log = log;
    return options;
  }
  fs::path Board(const char* name) const { return directory / "WC" / name; }
  const std::vector<std::string>& Words() const { return state->LastWords; }
  std::string ErrorFile() const { return (directory / "Dorvane.err").string(); }
};

TEST_F(LastWordsTest, TheClosingLine) {
  MakeBoard();
  backend.keys = {screen::kKeyEsc};
  EXPECT_EQ(shell::RunDorvane(*state), 0);
  EXPECT_EQ(Words(), std::vector<std::string>{"Thanks for using Dorvane v3.06!"});
}

TEST_F(LastWordsTest, UnreadableConfigurationNamesEveryPlaceLookedAt) {
  const std::string xdg = (directory / "xdg" / "dorvane" / "DORVANE.CFG").string();
  state->ConfigSearched = {directory.string() + "/DORVANE.CFG", xdg};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  EXPECT_EQ(Words(), (std::vector<std::string>{"Error!!!!! DORVANE.CFG cannot be read.",
                                               "  Looked for " + directory.string() + "/DORVANE.CFG: No such file or directory",
                                               "  Looked for " + xdg + ": No such file or directory"}));

  // There but not readable: its own reason.
  NewState();
  fs::create_directory(directory / "DORVANE.CFG");
  state->ConfigSearched = {directory.string() + "/DORVANE.CFG"};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  ASSERT_EQ(Words().size(), 2u);
  EXPECT_EQ(Words()[1], "  Looked for " + directory.string() + "/DORVANE.CFG: Is a directory");
}

// One in the current directory is not read, but the last words point to it.
TEST_F(LastWordsTest, UnreadableConfigurationPointsToOneInTheCurrentDirectory) {
  WriteFile(directory / "work" / "DORVANE.CFG", "WILDCAT C:\\WC\r\n");
  const support::CurrentDirectoryGuard inWork{directory / "work"};
  state->ConfigSearched = {directory.string() + "/DORVANE.CFG"};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  ASSERT_EQ(Words().size(), 3u);
  EXPECT_EQ(Words()[2], "  A DORVANE.CFG in the current directory is not read without -c: dorvane -c ./DORVANE.CFG");
}

// A journal that is not one: what failed, and what the sysop can do.
TEST_F(LastWordsTest, DamagedJournalSaysWhatToDo) {
  MakeBoard();
  WriteFile(Board("DORVANE.JNL"), "not what Dorvane wrote\n");
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kReadError);
  ASSERT_GE(Words().size(), 6u);
  EXPECT_EQ(Words()[3], "  Failed:   read (not a journal) " + Board("DORVANE.JNL").string());
  EXPECT_EQ(Words()[5], "  The record of the last run is damaged: Dorvane cannot tell whether that run");
  EXPECT_NE(Words().back().find("move " + Board("DORVANE.JNL").string() + " aside"), std::string::npos)
      << Words().back();
}

TEST_F(LastWordsTest, FatalErrorGivesTheHostFileTheReasonAndTheErrorFile) {
  struct Case {
    const char* name;
    int error;  // 0: the file is missing
    const char* reason;
  };
  const Case cases[] = {
      {"missing", 0, "No such file or directory"},
      {"permission", EACCES, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewState();
    MakeBoard();
    if (c.error == 0) {
      fs::remove(Board("SECLEVEL.DAT"));
    } else {
      state->Dos.Fault = [&c](dos::IoCall call, const std::string& path) {
        return call == dos::IoCall::kOpen && path.ends_with("SECLEVEL.DAT") ? c.error : 0;
      };
    }
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    EXPECT_EQ(shell::RunDorvane(*state), 1);
    EXPECT_EQ(Words(), (std::vector<std::string>{"Error opening: C:\\WC\\SECLEVEL.DAT",
                                                 "  Host file:  " + Board("SECLEVEL.DAT").string(),
                                                 std::string("  Reason:     ") + c.reason,
                                                 "  Error file: " + ErrorFile()}));
    fs::remove(ErrorFile());
  }
}

// MAKEWILD.DAT names the node directory on a drive without a DRIVE line.
TEST_F(LastWordsTest, FatalErrorOnADriveWithoutADriveLineSaysSo) {
  MakeBoard();
  std::string makeWild = ReadFile(Board("MAKEWILD.DAT"));
  const std::size_t at = makeWild.find("C:\\WC\\NODES");
  ASSERT_NE(at, std::string::npos);
  makeWild[at] = 'D';
  WriteFile(Board("MAKEWILD.DAT"), makeWild);
  backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  ASSERT_EQ(Words().size(), 3u);
  EXPECT_TRUE(Words()[0].starts_with("Error opening: D:\\WC\\NODES")) << Words()[0];
  EXPECT_EQ(Words()[1], "  Host file:  none: drive D: has no DRIVE line in DORVANE.CFG");
  EXPECT_EQ(Words()[2], "  Error file: " + ErrorFile());
}

// The error file keeps its name, Dorvane.err; one already there under
// another case is the same file to DOS, and the last words name it as it is.
TEST_F(LastWordsTest, ErrorFileInAnotherCaseIsAppendedToAndNamed) {
  MakeBoard();
  fs::remove(Board("SECLEVEL.DAT"));
  WriteFile(directory / "DORVANE.ERR", "1-2-2025  Error opening: OLD.DAT\r\n");
  backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  EXPECT_FALSE(fs::exists(directory / "Dorvane.err"));
  EXPECT_NE(ReadFile(directory / "DORVANE.ERR").find("Error opening: C:\\WC\\SECLEVEL.DAT\r\n"), std::string::npos);
  ASSERT_EQ(Words().size(), 4u);
  EXPECT_EQ(Words()[3], "  Error file: " + (directory / "DORVANE.ERR").string());
}

TEST_F(LastWordsTest, RunTimeErrorGivesTheNoticeLinesTheFailedCallAndTheReason) {
  MakeBoard();
  state->Dos.Fault = [](dos::IoCall call, const std::string& path) {
    return call == dos::IoCall::kRead && path.ends_with("CONFDESC.DAT") ? EIO : 0;
  };
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kReadError);
  ASSERT_EQ(Words().size(), 5u);
  EXPECT_EQ(Words()[0], "Run-time error: please write this down and report it.");
  EXPECT_TRUE(Words()[1].starts_with("  Address = ")) << Words()[1];
  EXPECT_FALSE(Words()[1].ends_with(" ")) << Words()[1];
  EXPECT_EQ(Words()[2], "     Code = 100");
  EXPECT_EQ(Words()[3], "  Failed:   read " + Board("CONFDESC.DAT").string());
  EXPECT_EQ(Words()[4], "  Reason:   Input/output error");
}

// Wherever a run-time error is raised, its last words say what failed on
// which host file and why.
TEST_F(LastWordsTest, EveryRunTimeErrorNamesTheOperationTheHostFileAndTheReason) {
  struct Case {
    const char* stage;
    std::function<void(dos::Dos& dos, const fs::path& board)> spoil;
    std::vector<int> keys;
    int code;
    std::string failed;  // below the board's directory
    const char* reason;
  };
  const std::vector<int> process = {screen::AltKey('D'), screen::kKeyF10, ' '};
  const Case cases[] = {
      {"load: the user file read-only",
       [](dos::Dos&, const fs::path& b) { fs::permissions(b / "WC/USERS/ALLUSERS.DAT", fs::perms::owner_read); },
       {' '}, dos::kAccessDenied, "open WC/USERS/ALLUSERS.DAT", "Permission denied"},
      {"load: the user file without a whole header",
       [](dos::Dos&, const fs::path& b) { fs::resize_file(b / "WC/USERS/ALLUSERS.DAT", 10); },
       {' '}, dos::kReadError, "read WC/USERS/ALLUSERS.DAT", "the file ends before the data it should hold"},
      {"processing: the new copy of a file rewritten in place cannot be made",
       [](dos::Dos& dos, const fs::path&) {
         dos.Fault = [](dos::IoCall call, const std::string& path) {
           return call == dos::IoCall::kCreate && path.ends_with("/DORVANE.NEW") ? EACCES : 0;
         };
       },
       process, dos::kAccessDenied, "create WC/DORVANE.UND/DORVANE.NEW", "Permission denied"},
      {"processing: the log cannot be read for its state",
       [](dos::Dos& dos, const fs::path& b) {
         WriteFile(b / "DORVANE.LOG", "an earlier run\r\n");
         // The check before processing opens it once; the second open fails.
         dos.Fault = [opens = 0](dos::IoCall call, const std::string& path) mutable {
           return call == dos::IoCall::kOpen && path.ends_with("DORVANE.LOG") && ++opens > 1 ? EIO : 0;
         };
       },
       process, dos::kAccessDenied, "open DORVANE.LOG", "Input/output error"},
      {"processing: a directory stands at a message-base file's temporary name",
       [](dos::Dos&, const fs::path& b) { fs::create_directory(b / "WC/MSGS/MSG001.$AT"); },
       process, dos::kAccessDenied, "rename WC/MSGS/MSG001.$AT", "File exists"},
      {"processing: a write fails",
       [](dos::Dos& dos, const fs::path&) {
         dos.Fault = [](dos::IoCall call, const std::string& path) {
           return call == dos::IoCall::kWrite && path.ends_with("CONFDESC.$$$") ? ENOSPC : 0;
         };
       },
       process, dos::kWriteError, "write WC/CONFDESC.$$$", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    NextRunOnNewBoard(Options(true));
    c.spoil(state->Dos, directory);
    backend.keys.assign(c.keys.begin(), c.keys.end());
    backend.keys.push_back(' ');
    EXPECT_EQ(shell::RunDorvane(*state), c.code);
    const std::string operation = c.failed.substr(0, c.failed.find(' '));
    const std::string file = c.failed.substr(c.failed.find(' ') + 1);
    EXPECT_EQ(std::vector<std::string>(Words().begin() + std::min<std::size_t>(3, Words().size()), Words().end()),
              (std::vector<std::string>{"  Failed:   " + operation + " " + (directory / file).string(),
                                        std::string("  Reason:   ") + c.reason}));
  }
}

// Finishing a cut run and undoing it fail with their file named as well.
TEST_F(LastWordsTest, FinishingAndUndoErrorsNameTheirFile) {
  MakeBoard();
  const auto failing = [](dos::IoCall failing, const char* ending, int error) {
    return [=](dos::IoCall call, const std::string& path) { return call == failing && path.ends_with(ending) ? error : 0; };
  };
  const auto lastTwo = [this] {
    return std::vector<std::string>(Words().end() - std::min<std::size_t>(2, Words().size()), Words().end());
  };
  state->Dos.Fault = failing(dos::IoCall::kWrite, "ALLUSERS.$$$", EIO);
  backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
  ASSERT_EQ(shell::RunDorvane(*state), dos::kWriteError);

  // Finished at the next start, which fails writing the user file again.
  NextRun();
  state->Dos.Fault = failing(dos::IoCall::kWrite, "USERS/ALLUSERS.$$$", ENOSPC);
  backend.keys = {'y', ' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kWriteError);
  EXPECT_EQ(lastTwo(), (std::vector<std::string>{"  Failed:   write " + Board("USERS/ALLUSERS.$$$").string(),
                                                 "  Reason:   No space left on device"}));

  // Undone instead, which fails on its first rename.
  NextRun();
  state->UndoRequested = true;
  state->Dos.Fault = failing(dos::IoCall::kRename, "", EIO);
  backend.keys = {'y', ' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kAccessDenied);
  ASSERT_GE(Words().size(), 5u);
  EXPECT_TRUE(Words()[3].starts_with("  Failed:   rename " + directory.string() + "/WC/")) << Words()[3];
  EXPECT_EQ(Words()[4], "  Reason:   Input/output error");
}

// The error file cannot be written: the error it was for is still the
// first thing said, and then why it is not in the error file.
TEST_F(LastWordsTest, ErrorFileThatCannotBeWrittenComesAfterTheErrorItWasFor) {
  MakeBoard();
  fs::permissions(Board("SECLEVEL.DAT"), fs::perms::owner_read);
  state->Dos.Fault = [](dos::IoCall call, const std::string& path) {
    return (call == dos::IoCall::kOpen || call == dos::IoCall::kCreate) && path.ends_with("Dorvane.err") ? EACCES : 0;
  };
  backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' ', ' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kAccessDenied);
  ASSERT_EQ(Words().size(), 8u);
  EXPECT_EQ(std::vector<std::string>(Words().begin(), Words().begin() + 4),
            (std::vector<std::string>{"Error opening: C:\\WC\\SECLEVEL.DAT",
                                      "  Host file:  " + Board("SECLEVEL.DAT").string(),
                                      "  Reason:     Permission denied",
                                      "The error file could not be written, so the error is not in it:"}));
  EXPECT_EQ(Words()[5], "     Code = 5");
  EXPECT_EQ(Words()[6], "  Failed:   create " + ErrorFile());
  EXPECT_EQ(Words()[7], "  Reason:   Permission denied");
  EXPECT_FALSE(fs::exists(ErrorFile()));
}

// A configuration that fails its checks: each failed check on a line of
// its own, with where on the host the file it names was looked for.
TEST_F(LastWordsTest, FailedChecksAreSaidWithTheHostPlacesTheyName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& board)> spoil;
    std::vector<std::string> checks;  // {host part below the board} as "%"
  };
  const Case cases[] = {
      {"AREAS.BBS missing", [](const fs::path& b) { fs::remove(b / "MAIL" / "AREAS.BBS"); },
       {"  C:\\MAIL\\AREAS.BBS NOT FOUND!  (looked for %MAIL/areas.bbs)"}},
      {"WILDCAT on a drive without a DRIVE line and an unknown keyword",
       [](const fs::path& b) {
         std::string cfg = ReadFile(b / "DORVANE.CFG");
         cfg.replace(cfg.find("WILDCAT C:"), 10, "WILDCAT Q:");
         WriteFile(b / "DORVANE.CFG", cfg + "WILDMAIL4 C:\\MAIL\r\n");
       },
       {"  WildCat! Directory INVALID!  (drive Q: has no DRIVE line)", "  Unknown keyword WILDMAIL4 in line 7!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::BoardOptions options;
    options.Mailers = true;
    NextRunOnNewBoard(options);
    c.spoil(directory);
    backend.keys = {' ', ' ', ' '};
    EXPECT_EQ(shell::RunDorvane(*state), 1);
    std::vector<std::string> expected = {"Thanks for using Dorvane v3.06!",
                                         "Nothing was written: " + (directory / "DORVANE.CFG").string() +
                                             " failed its checks:"};
    for (std::string check : c.checks) {
      if (const std::size_t at = check.find('%'); at != std::string::npos)
        check.replace(at, 1, directory.string() + "/");
      expected.push_back(check);
    }
    EXPECT_EQ(Words(), expected);
  }
}

// A run cut short and left so at the start's question: the board is half
// renumbered, and the commands that end that state are given.
TEST_F(LastWordsTest, ACutRunLeftAsItIsSaysTheBoardMustNotGoOnline) {
  struct Case {
    const char* name;
    bool changeAMailFile;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"finish declined", false,
       {"Thanks for using Dorvane v3.06!",
        "The last run did not finish: the board is half renumbered and must not go online.",
        "  Finish it:  dorvane", "  Or undo it: dorvane --undo"}},
      {"undo declined", true,
       {"Thanks for using Dorvane v3.06!",
        "The last run did not finish: the board is half renumbered and must not go online.",
        "  A file has changed since, so it can only be undone: dorvane --undo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::BoardOptions options = Options();
    options.Mailers = true;
    NextRunOnNewBoard(options);
    // The run stops in the user file's step, after the first steps' files.
    state->Dos.Fault = [](dos::IoCall call, const std::string& path) {
      return call == dos::IoCall::kWrite && path.ends_with("ALLUSERS.$$$") ? EIO : 0;
    };
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    ASSERT_EQ(shell::RunDorvane(*state), dos::kWriteError);
    // The mail tosser wrote its area list anew meanwhile.
    if (c.changeAMailFile) {
      const fs::path areas = directory / "MAIL" / "AREAS.BBS";
      WriteFile(areas.string() + ".new", ReadFile(areas) + "; tossed\r\n");
      fs::rename(areas.string() + ".new", areas);
    }
    const support::FileTree cut = support::ReadTree(directory / "WC");
    NextRun();
    backend.keys = {'n'};
    EXPECT_EQ(shell::RunDorvane(*state), 1);
    EXPECT_EQ(Words(), c.words);
    EXPECT_EQ(support::ReadTree(directory / "WC"), cut);
  }
}

// LOG is on and DORVANE.LOG could not be written after the board: the run
// stops before the first board file, and says why.
TEST_F(LastWordsTest, LogThatCannotBeWrittenStopsProcessingBeforeAnyBoardFile) {
  struct Case {
    const char* name;
    bool logExists;
    dos::IoCall failing;
    const char* reason;
  };
  const Case cases[] = {
      {"directory not writable", false, dos::IoCall::kCreate, "Permission denied"},
      {"log not writable", true, dos::IoCall::kOpen, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewState();
    fs::remove_all(directory / "WC");
    MakeBoard(true);
    const fs::path log = directory / "DORVANE.LOG";
    if (c.logExists) WriteFile(log, "an earlier run\r\n");
    const support::FileTree before = support::ReadTree(directory / "WC");
    state->Dos.Fault = [&c](dos::IoCall call, const std::string& path) {
      return call == c.failing && path.ends_with("DORVANE.LOG") ? EACCES : 0;
    };
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    EXPECT_EQ(shell::RunDorvane(*state), 1);
    EXPECT_EQ(support::ReadTree(directory / "WC"), before);
    EXPECT_EQ(fs::exists(log), c.logExists);
    EXPECT_NE(ReadFile(ErrorFile()).find("  Error opening: " + log.string() + "\r\n"), std::string::npos)
        << ReadFile(ErrorFile());
    ASSERT_EQ(Words().size(), 4u);
    EXPECT_EQ(Words()[1], "  Host file:  " + log.string());
    EXPECT_EQ(Words()[2], std::string("  Reason:     ") + c.reason);
    fs::remove(ErrorFile());
    fs::remove(log);
  }
}

// A log that cannot be created when its turn comes (the check before
// processing passed) ends with the number that says why.
TEST(ActionLogCreate, RunTimeNumberFollowsTheReason) {
  const std::pair<int, int> cases[] = {{EACCES, dos::kAccessDenied}, {EROFS, dos::kAccessDenied},
                                       {ENOENT, dos::kPathNotFound}};
  for (const auto& [error, code] : cases) {
    SCOPED_TRACE(error);
    support::TempDir dir;
    support::HeadlessRun run;
    run.state.ProgramDirectory = dir.path + "/";
    run.state.Board.ConfList = support::MakeList("1 0");
    run.state.Dos.Fault = [error](dos::IoCall call, const std::string& path) {
      return call == dos::IoCall::kCreate && path.ends_with("DORVANE.LOG") ? error : 0;
    };
    try {
      actionlog::WriteActionLog(run.state.Dos, run.state.Screen, run.state.Processing, run.state.ProgramDirectory,
                                run.state.Board.ConfList, dos::Today());
      ADD_FAILURE() << "no run-time error";
    } catch (const dos::RunTimeError& failure) {
      EXPECT_EQ(failure.Code, code);
      EXPECT_EQ(failure.SystemError, error);
      EXPECT_EQ(failure.HostPath, dir.path + "/DORVANE.LOG");
    }
  }
}

}  // namespace
