// The built program refuses a board that something else is using: another
// Dorvane, a process holding the board's files open, or a change to the
// loaded files while the editor shows them. Nothing is written. Before the
// editor a refusal ends with exit code 1 and says why; at F10 the sysop may
// go back to the editor with the edits kept (a holder stopped) or reload
// the board (a file changed), or leave with exit code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board_builder/board_builder.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/holding_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shelltest::PaneCells;
using shelltest::PaneRow;
using shelltest::TmuxSession;
using support::FileTree;
using support::HoldingProcess;
using support::ReadFile;
using support::ReadTree;
using support::WriteFile;

constexpr const char* kEditor = "(  )  0. ";

// Runs a dorvane (the path given, with its arguments) and reports its
// exit code.
std::string SessionScript(const fs::path& program, const std::string& arguments) {
  return "echo $$ > .shell.pid\n'" + program.string() + "'" + arguments +
         "\n"
         "printf '\\r[exit:%d]\\n' \"$?\"\n"
         "sleep 600\n";
}

// One Dorvane in its own tmux session, started from dir (where its
// session files go) on the program file given.
struct DorvaneRun {
  fs::path dir;
  TmuxSession session;
  PaneCells cells;

  bool Start(const fs::path& sessionDir, const fs::path& program, const std::string& arguments = "") {
    dir = sessionDir;
    return session.Start(dir, SessionScript(program, arguments));
  }
  bool WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return session.WaitForText(text, &cells, timeout);
  }
  // Until the editor's list (rows 2 to 22) reads as rows: the editor's own
  // texts stand behind a window, so they show before it has gone.
  bool WaitForRows(const std::vector<std::string>& rows) {
    return session.WaitFor(
        [&](const PaneCells& now) {
          for (std::size_t i = 0; i < rows.size(); ++i)
            if (PaneRow(now, static_cast<int>(i) + 2) != rows[i]) return false;
          return true;
        },
        &cells);
  }
  std::string Dump() const {
    std::string text;
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) text += PaneRow(cells, row) + "\n";
    return text;
  }
  // The running dorvane: the session shell's child.
  pid_t ProgramPid() const {
    const std::string shell = ReadFile(dir / ".shell.pid");
    if (shell.empty()) return 0;
    const std::string id = std::to_string(std::stoi(shell));
    const std::string children = ReadFile("/proc/" + id + "/task/" + id + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::stoi(children));
  }
};

class BoardInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    builder::BoardOptions options;
    options.Conferences = 10;
    options.Mailers = options.Log = true;
    builder::BuildBoard(board.string(), options);
    fs::copy_file(DORVANE_BINARY, board / "dorvane");
    fs::create_directory(board / "second");
  }

  // Every file of the board and beside it, but the sessions' own.
  FileTree Board() const {
    FileTree tree = ReadTree(board);
    for (auto it = tree.begin(); it != tree.end();) {
      const std::string name = fs::path(it->first).filename().string();
      it = name.starts_with(".") ? tree.erase(it) : std::next(it);
    }
    return tree;
  }

  // A refusal: its window's lines, then after the key (Space unless given)
  // exit 1 with nothing written, the closing line and then the words that
  // say why as the last words.
  void ExpectRefused(DorvaneRun& run, const std::vector<std::string>& lines, const FileTree& before,
                     const std::vector<std::string>& words, const char* prompt = "Press any key to continue..",
                     const char* key = "Space") {
    for (const std::string& line : lines) ASSERT_TRUE(run.WaitFor(line)) << line << "\n" << run.Dump();
    ASSERT_TRUE(run.WaitFor(prompt)) << run.Dump();
    EXPECT_EQ(run.Dump().find("[exit:"), std::string::npos) << "ended before the key";
    run.session.SendKeys({key});
    ASSERT_TRUE(run.WaitFor("[exit:1]")) << run.Dump();
    // Its screen gone with the alternate screen: the shell's pane is back,
    // with the last words printed.
    EXPECT_EQ(PaneRow(run.cells, 0).substr(0, 31), "Thanks for using Dorvane v3.06!") << run.Dump();
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(PaneRow(run.cells, static_cast<int>(i) + 1).substr(0, words[i].size()), words[i]) << run.Dump();
    EXPECT_EQ(PaneRow(run.cells, static_cast<int>(words.size()) + 1).substr(0, 8), "[exit:1]") << run.Dump();
    EXPECT_EQ(Board(), before);
    EXPECT_FALSE(fs::exists(board / "DORVANE.LOG"));
    EXPECT_FALSE(fs::exists(board / "WC" / "CONFDESC.DVN"));
  }

  // The rows of the editor's list as they stand.
  std::vector<std::string> ListRows(const DorvaneRun& run) const {
    std::vector<std::string> rows;
    for (int row = 2; row < 23; ++row) rows.push_back(PaneRow(run.cells, row));
    return rows;
  }

  // What the edit gives on an untouched copy of the board, processed
  // without any refusal: every file but the run's own record.
  FileTree Expected(bool marks = false) {
    const fs::path copy = board / "reference";
    fs::create_directory(copy);
    for (const char* part : {"WC", "MAIL"}) fs::copy(board / part, copy / part, fs::copy_options::recursive);
    std::string config = ReadFile(board / "DORVANE.CFG");
    const std::size_t at = config.find(board.string());
    config.replace(at, board.string().size(), copy.string());
    WriteFile(copy / "DORVANE.CFG", config);
    fs::copy_file(DORVANE_BINARY, copy / "dorvane");
    DorvaneRun run;
    EXPECT_TRUE(run.Start(copy, copy / "dorvane"));
    EXPECT_TRUE(run.WaitFor(kEditor)) << run.Dump();
    if (marks) {
      EditWithMarks(run);
    } else {
      Edit(run);
    }
    run.session.SendKeys({"F10"});
    EXPECT_TRUE(run.WaitFor("Process is complete!", std::chrono::seconds(30))) << run.Dump();
    run.session.SendKeys({"Space"});
    EXPECT_TRUE(run.WaitFor("[exit:0]")) << run.Dump();
    FileTree tree = Processed(copy);
    fs::remove_all(copy);
    return tree;
  }

  // A board's files after processing, the run's record and the copy's own
  // configuration and program left out.
  static FileTree Processed(const fs::path& root) {
    FileTree tree = ReadTree(root);
    for (auto it = tree.begin(); it != tree.end();) {
      const std::string name = fs::path(it->first).filename().string();
      const bool own = support::IsRunRecord(it->first) || name.starts_with(".") || name == "DORVANE.CFG" ||
                       name == "dorvane" || it->first.starts_with("reference") || it->first.starts_with("second");
      it = own ? tree.erase(it) : std::next(it);
    }
    return tree;
  }

  // In the editor: conference 0 tagged and moved behind conference 2.
  void Edit(DorvaneRun& run) {
    run.session.SendKeys({"Space"});
    ASSERT_TRUE(run.WaitFor("( 1)  0. ")) << run.Dump();
    run.session.SendKeys({"Right", "Right", "M-i"});
    ASSERT_TRUE(run.WaitFor("(  )  2. ")) << run.Dump();
  }

  // The edit, then a conference marked for deletion and one tagged: what
  // the editor must show again after a refusal at F10.
  void EditWithMarks(DorvaneRun& run) {
    Edit(run);
    run.session.SendKeys({"M-d"});
    ASSERT_TRUE(run.WaitFor("(*D)")) << run.Dump();
    run.session.SendKeys({"Space"});
    ASSERT_TRUE(run.WaitFor("( 1)")) << run.Dump();
  }

  void ExpectProcessed(DorvaneRun& run) {
    run.session.SendKeys({"F10"});
    ASSERT_TRUE(run.WaitFor("Process is complete!", std::chrono::seconds(30))) << run.Dump();
    run.session.SendKeys({"Space"});
    ASSERT_TRUE(run.WaitFor("[exit:0]")) << run.Dump();
    EXPECT_TRUE(fs::exists(board / "WC" / "CONFDESC.DVN"));
    EXPECT_TRUE(fs::exists(board / "DORVANE.LOG"));
  }

  support::TempDir temp{"dorvane-in-use"};
  const fs::path board{temp.path};
};

// The second from the same program file, and from another directory
// through a DORVANE.CFG of its own that reaches the board by a link.
TEST_F(BoardInUseTest, ASecondDorvaneIsRefusedWhileTheFirstEditsThenTheFirstProcesses) {
  const fs::path other = board / "elsewhere";
  fs::create_directory(other);
  fs::create_directory_symlink(board, other / "bbs");
  WriteFile(other / "DORVANE.CFG", "DRIVE C: " + (other / "bbs").string() + "\nWILDCAT C:\\WC\\\n");
  fs::copy_file(DORVANE_BINARY, other / "dorvane");

  for (const fs::path& program : {board / "dorvane", other / "dorvane"}) {
    SCOPED_TRACE(program);
    // A fresh board each time: the first run's undo data beside the mail
    // files, with no journal naming it, would not be Dorvane's.
    fs::remove_all(board / "WC");
    fs::remove_all(board / "MAIL");
    fs::remove(board / "DORVANE.LOG");
    builder::BoardOptions options;
    options.Conferences = 10;
    options.Mailers = options.Log = true;
    builder::BuildBoard(board.string(), options);
    DorvaneRun first, second;
    ASSERT_TRUE(first.Start(board, board / "dorvane"));
    ASSERT_TRUE(first.WaitFor(kEditor)) << first.Dump();
    ASSERT_NO_FATAL_FAILURE(Edit(first));
    const pid_t firstPid = first.ProgramPid();
    ASSERT_GT(firstPid, 0);

    const FileTree before = Board();
    ASSERT_TRUE(second.Start(board / "second", program));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(
        second,
        {"Another Dorvane (process " + std::to_string(firstPid) + ")", "is working on this board.",
         "Try again when it has finished."},
        before,
        {"Nothing was written: Another Dorvane (process " + std::to_string(firstPid) +
             ") is working on this board:",
         "  " + (program == board / "dorvane" ? board / "WC" : other / "bbs" / "WC").string()}));
    EXPECT_EQ(second.Dump().find(kEditor), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(ExpectProcessed(first));
  }
}

// The undo puts the board back under the same lock: refused while another
// Dorvane edits, before it asks anything.
TEST_F(BoardInUseTest, AnUndoIsRefusedWhileADorvaneEdits) {
  DorvaneRun first, undo;
  ASSERT_TRUE(first.Start(board, board / "dorvane"));
  ASSERT_TRUE(first.WaitFor(kEditor)) << first.Dump();
  const pid_t firstPid = first.ProgramPid();
  ASSERT_GT(firstPid, 0);
  const FileTree before = Board();
  ASSERT_TRUE(undo.Start(board / "second", board / "dorvane", " --undo"));
  ASSERT_NO_FATAL_FAILURE(ExpectRefused(
      undo, {"Another Dorvane (process " + std::to_string(firstPid) + ")", "is working on this board."}, before,
      {"Nothing was written: Another Dorvane (process " + std::to_string(firstPid) + ") is working on this board:",
       "  " + (board / "WC").string()}));
  ASSERT_NO_FATAL_FAILURE(Edit(first));
  ASSERT_NO_FATAL_FAILURE(ExpectProcessed(first));
}

TEST_F(BoardInUseTest, AProcessHoldingTheUserFileIsNamedAndTheBoardRefusedBeforeTheEditor) {
  HoldingProcess holder({(board / "WC" / "USERS" / "ALLUSERS.DAT").string()});
  ASSERT_TRUE(holder.Running());
  const FileTree before = Board();
  DorvaneRun run;
  ASSERT_TRUE(run.Start(board, board / "dorvane"));
  ASSERT_NO_FATAL_FAILURE(ExpectRefused(run,
                                        {"The board is in use: other programs hold its files open.",
                                         "sleep           " + std::to_string(holder.pid) + " ",
                                         "C:\\WC\\USERS\\ALLUSERS.DAT", "Take the board down first"},
                                        before,
                                        {"Nothing was written: the board is in use. Programs holding its files open:",
                                         "  sleep (process " + std::to_string(holder.pid) +
                                             "): " + (board / "WC" / "USERS" / "ALLUSERS.DAT").string()}));
  EXPECT_EQ(run.Dump().find(kEditor), std::string::npos);
}

// At F10 the window says to stop the holder; a key goes back to the
// editor as it stood, and F10 then processes; Esc leaves.
TEST_F(BoardInUseTest, AMessageBaseOpenedDuringTheEditorHoldsProcessingUntilItIsClosed) {
  const FileTree expected = Expected(true);
  for (const char* key : {"Escape", "Space"}) {
    SCOPED_TRACE(key);
    DorvaneRun run;
    ASSERT_TRUE(run.Start(board, board / "dorvane"));
    ASSERT_TRUE(run.WaitFor(kEditor)) << run.Dump();
    ASSERT_NO_FATAL_FAILURE(EditWithMarks(run));
    const std::vector<std::string> edited = ListRows(run);
    HoldingProcess holder({(board / "WC" / "MSGS" / "MSG002.DAT").string()});
    ASSERT_TRUE(holder.Running());
    const FileTree before = Board();
    run.session.SendKeys({"F10"});
    const std::vector<std::string> lines = {"The board is in use", "sleep           " + std::to_string(holder.pid) + " ",
                                            "C:\\WC\\MSGS\\MSG002.DAT", "Stop them, then press a key"};
    const char* prompt = "Press any key to go back to the editor, Esc to leave..";
    if (std::string(key) == "Escape") {
      ASSERT_NO_FATAL_FAILURE(ExpectRefused(
          run, lines, before,
          {"Nothing was written: the board is in use. Programs holding its files open:",
           "  sleep (process " + std::to_string(holder.pid) + "): " + (board / "WC/MSGS/MSG002.DAT").string()},
          prompt, key));
      continue;
    }
    for (const std::string& line : lines) ASSERT_TRUE(run.WaitFor(line)) << line << "\n" << run.Dump();
    ASSERT_TRUE(run.WaitFor(prompt)) << run.Dump();
    run.session.SendKeys({key});
    ASSERT_TRUE(run.WaitFor("(*D)")) << run.Dump();
    run.WaitForRows(edited);
    EXPECT_EQ(run.Dump().find("The board is in use"), std::string::npos) << run.Dump();
    EXPECT_EQ(ListRows(run), edited) << run.Dump();
    EXPECT_EQ(Board(), before);
    holder.End();
    ASSERT_NO_FATAL_FAILURE(ExpectProcessed(run));
    EXPECT_EQ(Processed(board), expected);
  }
}

// Replaced by a copy (another inode), grown, or touched: each is a change,
// and N to reloading leaves with nothing written.
TEST_F(BoardInUseTest, ALoadedFileChangedDuringTheEditorRefusesProcessing) {
  struct Case {
    const char* file;
    const char* shown;
    void (*change)(const fs::path&);
  } cases[] = {
      {"WC/CONFDESC.DAT", "C:\\WC\\CONFDESC.DAT",
       [](const fs::path& path) {
         fs::copy_file(path, path.string() + ".new");
         fs::rename(path.string() + ".new", path);
       }},
      {"WC/USERS/ALLUSERS.DAT", "C:\\WC\\USERS\\ALLUSERS.DAT",
       [](const fs::path& path) { WriteFile(path, ReadFile(path) + "x"); }},
      {"WC/MAKEWILD.DAT", "C:\\WC\\MAKEWILD.DAT",
       [](const fs::path& path) {
         const timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DorvaneRun run;
    ASSERT_TRUE(run.Start(board, board / "dorvane"));
    ASSERT_TRUE(run.WaitFor(kEditor)) << run.Dump();
    ASSERT_NO_FATAL_FAILURE(Edit(run));
    c.change(board / c.file);
    const FileTree before = Board();
    run.session.SendKeys({"F10"});
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(
        run, {"The board changed while it was being edited:", c.shown, "Nothing has been written."}, before,
        {"Nothing was written: the board changed while it was being edited:",
         std::string("  ") + c.shown + ": " + (board / c.file).string()},
        "Reload the board (Y/N) [N]", "n"));
  }
}

// Y reloads the board as it is now: the editor starts afresh, without the
// edits, and the edit made again is processed against the files on disk.
TEST_F(BoardInUseTest, AChangedBoardIsReloadedAtTheSysopsWord) {
  const FileTree expected = Expected();
  DorvaneRun run;
  ASSERT_TRUE(run.Start(board, board / "dorvane"));
  ASSERT_TRUE(run.WaitFor(kEditor)) << run.Dump();
  const std::vector<std::string> loaded = ListRows(run);
  ASSERT_NO_FATAL_FAILURE(Edit(run));
  const timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (board / "WC" / "MAKEWILD.DAT").c_str(), times, 0), 0);
  run.session.SendKeys({"F10"});
  ASSERT_TRUE(run.WaitFor("Reload the board (Y/N) [N]")) << run.Dump();
  run.session.SendKeys({"y"});
  ASSERT_TRUE(run.WaitFor(kEditor)) << run.Dump();
  run.WaitForRows(loaded);
  EXPECT_EQ(ListRows(run), loaded) << run.Dump();
  ASSERT_NO_FATAL_FAILURE(Edit(run));
  ASSERT_NO_FATAL_FAILURE(ExpectProcessed(run));
  EXPECT_EQ(Processed(board), expected);
}

TEST_F(BoardInUseTest, AfterTheFirstDorvaneIsKilledANewOneStartsNormally) {
  DorvaneRun first, second;
  ASSERT_TRUE(first.Start(board, board / "dorvane"));
  ASSERT_TRUE(first.WaitFor(kEditor)) << first.Dump();
  const pid_t firstPid = first.ProgramPid();
  ASSERT_GT(firstPid, 0);
  ASSERT_EQ(::kill(firstPid, SIGKILL), 0);
  ASSERT_TRUE(first.WaitFor("[exit:")) << first.Dump();

  ASSERT_TRUE(second.Start(board / "second", board / "dorvane"));
  ASSERT_TRUE(second.WaitFor(kEditor)) << second.Dump();
  ASSERT_NO_FATAL_FAILURE(Edit(second));
  ASSERT_NO_FATAL_FAILURE(ExpectProcessed(second));
}

}  // namespace
