// The built program in tmux: the last words it prints once the terminal is
// given back (closing, FatalError, "Error!!!!!", a run-time error inside a
// status window, a signal), --config from another directory, the XDG
// directory, and the unknown keyword windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "dos/run_time_error.h"
#include "shell/shell_fixture.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shelltest::PaneCells;
using shelltest::PaneRow;
using support::ReadFile;
using support::WriteFile;

// Runs the command, then reports its exit code on a line of its own.
std::string SessionScript(const std::string& command) {
  return "echo $$ > .shell.pid\n" + command +
         "\n"
         "printf '\\r[exit:%d]\\n' \"$?\"\n"
         "sleep 600\n";
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class LastWordsTerminalTest : public ::testing::Test {
 protected:
  void TearDown() override { session.Kill(); }

  // The program goes into dir (the board's directory unless told).
  void Start(const std::string& command = "./dorvane", const fs::path& programDir = {}, const fs::path& in = {}) {
    const fs::path target = (programDir.empty() ? directory : programDir) / "dorvane";
    fs::create_directories(target.parent_path());
    fs::copy_file(DORVANE_BINARY, target, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(session.Start(in.empty() ? directory : in, SessionScript(command)));
  }
  void BuildBoard(builder::BoardOptions options = {}) {
    options.Conferences = 6;
    builder::BuildBoard(directory.string(), options);
  }
  void WaitForList() { ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump(); }

  // The rows just above the exit line, trailing blanks cut: the last words.
  // What a row holds before the words (the program's own screen, when the
  // terminal has no alternate screen) is left out of the first one.
  std::vector<std::string> LastWords(int exitCode, std::size_t count) {
    const std::string exitLine = "[exit:" + std::to_string(exitCode) + "]";
    EXPECT_TRUE(session.WaitForText(exitLine, &cells, std::chrono::seconds(30))) << Dump();
    int exitRow = -1;
    for (int row = 0; row < static_cast<int>(cells.size()); ++row)
      if (PaneRow(cells, row).rfind(exitLine, 0) == 0) exitRow = row;
    std::vector<std::string> rows;
    if (exitRow < static_cast<int>(count)) return rows;
    for (int row = exitRow - static_cast<int>(count); row < exitRow; ++row)
      rows.push_back(WithoutTrailingBlanks(PaneRow(cells, row)));
    return rows;
  }

  // Each row starts with its expected line; the first may stand further
  // right, where the program's cursor was.
  void ExpectLastWords(int exitCode, const std::vector<std::string>& expected) {
    const std::vector<std::string> rows = LastWords(exitCode, expected.size());
    ASSERT_EQ(rows.size(), expected.size()) << Dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i == 0) {
        EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << rows[i] << "\n" << Dump();
      } else {
        EXPECT_EQ(rows[i].substr(0, expected[i].size()), expected[i]) << Dump();
      }
    }
  }

  pid_t ProgramPid() const {
    const std::string shell = ReadFile(directory / ".shell.pid");
    if (shell.empty()) return 0;
    const std::string id = std::to_string(std::stoi(shell));
    const std::string children = ReadFile("/proc/" + id + "/task/" + id + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::stoi(children));
  }

  std::string Dump() const {
    std::string text;
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) text += PaneRow(cells, row) + "\n";
    return text;
  }

  // Short, so that every host path fits on one row.
  support::TempDir temp{"dvw"};
  const fs::path directory{temp.path};
  shelltest::TmuxSession session;
  PaneCells cells;
};

TEST_F(LastWordsTerminalTest, ClosingLine) {
  BuildBoard();
  Start();
  WaitForList();
  session.SendKeys({"Escape"});
  ExpectLastWords(0, {"Thanks for using Dorvane v3.06!"});
}

TEST_F(LastWordsTerminalTest, NoConfigurationAnywhere) {
  Start("XDG_CONFIG_HOME=" + directory.string() + "/x ./dorvane");
  ExpectLastWords(1, {"Error!!!!! DORVANE.CFG cannot be read.",
                      "  Looked for " + directory.string() + "/DORVANE.CFG: No such file or directory",
                      "  Looked for " + directory.string() + "/x/dorvane/DORVANE.CFG: No such file or directory"});
}

TEST_F(LastWordsTerminalTest, FatalErrorNamesTheHostFileTheReasonAndTheErrorFile) {
  BuildBoard();
  fs::remove(directory / "WC" / "SECLEVEL.DAT");
  Start();
  WaitForList();
  session.SendKeys({"M-d", "F10"});
  ASSERT_TRUE(session.WaitForText("Error opening: C:\\WC\\SECLEVEL.DAT", &cells)) << Dump();
  session.SendKeys({"Space"});
  ExpectLastWords(1, {"Error opening: C:\\WC\\SECLEVEL.DAT",
                      "  Host file:  " + (directory / "WC" / "SECLEVEL.DAT").string(),
                      "  Reason:     No such file or directory",
                      "  Error file: " + (directory / "Dorvane.err").string()});
  EXPECT_NE(ReadFile(directory / "Dorvane.err").find("  Error opening: C:\\WC\\SECLEVEL.DAT\r\n"), std::string::npos);
}

// A directory where CONFDESC.DAT's backup must go: the first step fails
// with its status window open, where the notice wraps and scrolls.
TEST_F(LastWordsTerminalTest, RunTimeErrorInAStatusWindowIsPrintedWhole) {
  builder::BoardOptions options;
  options.Mailers = true;
  BuildBoard(options);
  // Found only when the mailer step, its window open, reads the record.
  const fs::path goMail = directory / "MAIL" / "GOMAIL.DAT";
  fs::resize_file(goMail, 3);
  Start();
  WaitForList();
  session.SendKeys({"M-d", "F10"});
  ASSERT_TRUE(session.WaitForText("Press any key when finished", &cells)) << Dump();
  // Only the end of the notice is left in the window.
  EXPECT_EQ(Dump().find("Please write this down"), std::string::npos) << Dump();
  session.SendKeys({"Space"});
  const std::vector<std::string> rows = LastWords(dos::kReadError, 5);
  ASSERT_EQ(rows.size(), 5u) << Dump();
  EXPECT_NE(rows[0].find("Run-time error: please write this down and report it."), std::string::npos) << Dump();
  EXPECT_TRUE(rows[1].starts_with("  Address = ")) << Dump();
  EXPECT_TRUE(rows[2].starts_with("     Code = 100")) << Dump();
  EXPECT_TRUE(rows[3].starts_with("  Failed:   read " + goMail.string())) << Dump();
  EXPECT_TRUE(rows[4].starts_with("  Reason:   the file ends before the data it should hold")) << Dump();
}

TEST_F(LastWordsTerminalTest, TerminationRequestIsSaid) {
  BuildBoard();
  Start();
  WaitForList();
  const pid_t program = ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ExpectLastWords(1, {"Dorvane was stopped by a signal: Terminated (SIGTERM)."});
}

// The program, its configuration and the current directory in three
// places: --config names the file, DORVANE.LOG goes beside it, the error
// file into the current directory.
TEST_F(LastWordsTerminalTest, ConfigOptionFromAnotherDirectory) {
  builder::BoardOptions options;
  options.Log = true;
  BuildBoard(options);
  fs::create_directories(directory / "etc");
  fs::create_directories(directory / "work");
  fs::rename(directory / "DORVANE.CFG", directory / "etc" / "board.cfg");
  Start("../bin/dorvane --config ../etc/board.cfg", directory / "bin", directory / "work");
  WaitForList();
  session.SendKeys({"M-d", "F10"});
  ASSERT_TRUE(session.WaitForText("Process is complete!", &cells, std::chrono::seconds(30))) << Dump();
  session.SendKeys({"Space"});
  ExpectLastWords(0, {"Thanks for using Dorvane v3.06!"});
  EXPECT_NE(ReadFile(directory / "etc" / "DORVANE.LOG").find("DELETED!"), std::string::npos);
  EXPECT_FALSE(fs::exists(directory / "bin" / "DORVANE.LOG"));
  EXPECT_TRUE(fs::exists(directory / "WC" / "CONFDESC.DVN"));
}

TEST_F(LastWordsTerminalTest, XdgDirectoryWhenNoneIsBesideTheProgram) {
  BuildBoard();
  const fs::path xdg = directory / "xdg";
  fs::create_directories(xdg / "dorvane");
  fs::rename(directory / "DORVANE.CFG", xdg / "dorvane" / "DORVANE.CFG");
  Start("XDG_CONFIG_HOME=" + xdg.string() + " ./dorvane");
  WaitForList();
  session.SendKeys({"Escape"});
  ExpectLastWords(0, {"Thanks for using Dorvane v3.06!"});
}

TEST_F(LastWordsTerminalTest, UnknownKeywordWindowsAfterTheChecks) {
  builder::BoardOptions options;
  options.Tnet = true;
  BuildBoard(options);
  std::string configuration = ReadFile(directory / "DORVANE.CFG");
  configuration.replace(configuration.find("\nTNET"), 5, "\nTNETT");
  configuration += "Sort\r\nAreasFile\tC:\\LIST\r\n";
  WriteFile(directory / "DORVANE.CFG", configuration);
  const std::string tnet = ReadFile(directory / "WC" / "TNET.CFG");
  int tnettLine = 1;
  for (std::size_t at = 0; at < configuration.find("TNETT"); ++at) tnettLine += configuration[at] == '\n';
  const int tabLine = tnettLine + 2;
  Start();
  // The tab stays inside the word, as every other character does.
  const std::vector<std::vector<std::string>> windows = {
      {"Unknown keyword TNETT in line " + std::to_string(tnettLine) + "!"},
      {"Unknown keyword AREASFILE", "C:\\LIST in line " + std::to_string(tabLine) + "!"},
  };
  for (const std::vector<std::string>& pieces : windows) {
    ASSERT_TRUE(session.WaitForText(pieces[0], &cells)) << pieces[0] << "\n" << Dump();
    // Row 2 of a window at 17,9 to 63,15.
    for (const std::string& piece : pieces) EXPECT_NE(PaneRow(cells, 10).find(piece), std::string::npos) << Dump();
    EXPECT_NE(PaneRow(cells, 8).find(" Error! "), std::string::npos) << Dump();
    EXPECT_NE(PaneRow(cells, 12).find("Press any key to continue.."), std::string::npos) << Dump();
    EXPECT_EQ(cells[10][30].Attr(), 0x4E) << Dump();
    session.SendKeys({"Space"});
  }
  ExpectLastWords(1, {"Thanks for using Dorvane v3.06!",
                      "Nothing was written: " + (directory / "DORVANE.CFG").string() + " failed its checks:",
                      "  Unknown keyword TNETT in line " + std::to_string(tnettLine) + "!",
                      "  Unknown keyword AREASFILE"});
  EXPECT_EQ(ReadFile(directory / "WC" / "TNET.CFG"), tnet);
}

}  // namespace
