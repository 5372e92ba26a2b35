// The built program in a real terminal: tmux at 80 x 25, keys sent to it,
// the pane read back with its colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <deque>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "board_builder/board_builder.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "screen/keys.h"
#include "screen/terminal.h"
#include "shell/journal.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/run_state_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shelltest::PaneCells;
using shelltest::PaneRow;
using shelltest::TmuxSession;
using support::ReadFile;
using support::WriteFile;

// The line the session's shell prints before it starts the program: it
// must be on the shell's screen again, in its place, once the program ends.
constexpr const char* kShellLine = "[shell screen]";

// Prints kShellLine, runs dorvane in its directory (the command may set
// variables first), then reports its exit code and reads one line typed
// afterwards, to show the terminal works again.
std::string SessionScript(const std::string& command = "./dorvane") {
  return std::string("echo $$ > .shell.pid\n"
                     "echo '") + kShellLine + "'\n" + command + "\n"
         "status=$?\n"
         "printf '\\r[exit:%d]\\n' \"$status\"\n"
         "IFS= read -r line\n"
         "echo \"[typed:$line]\"\n"
         "sleep 600\n";
}

const char* const kFrameTopLeft = "\u2552";      // 0xD5
const char* const kFrameTopRight = "\u2555";     // 0xB8
const char* const kFrameBottomRight = "\u255B";  // 0xBE

class TerminalTest : public ::testing::Test {
 protected:
  void TearDown() override { session.Kill(); }

  // Puts the program beside the DORVANE.CFG in the directory and starts it.
  void StartProgram(int columns = 80, int rows = 25, const std::string& command = "./dorvane") {
    // A program still ending after an earlier session's hang-up keeps its
    // file busy: a new one takes the name.
    fs::remove(directory / "dorvane");
    fs::copy_file(DORVANE_BINARY, directory / "dorvane");
    ASSERT_TRUE(session.Start(directory, SessionScript(command), columns, rows));
  }
  // Builds a board of that many conferences (with options' other files),
  // starts the program on it and waits for the editor's list.
  void StartOnBoard(int conferences, builder::BoardOptions options = {}) {
    options.Conferences = conferences;
    builder::BuildBoard(directory.string(), options);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump();
  }
  // Starts the dorvane that already stands in dir.
  void StartProgramIn(const fs::path& dir) { ASSERT_TRUE(session.Start(dir, SessionScript())); }

  // The characters of length cells from x, y (1-based), as UTF-8.
  std::string Text(int x, int y, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length && x - 1 + i < 80; ++i) text += cells[y - 1][x - 1 + i].ch;
    return text;
  }
  int Attr(int x, int y) const { return cells[y - 1][x - 1].Attr(); }

  // The text (UTF-8) stands at x, y (1-based) in attr.
  void ExpectAt(int x, int y, const std::string& text, int attr) const {
    const std::size_t length = shelltest::Utf8Length(text);
    EXPECT_EQ(Text(x, y, length), text) << "at " << x << "," << y;
    for (std::size_t i = 0; i < length && x + i <= 80; ++i) {
      EXPECT_EQ(Attr(x + static_cast<int>(i), y), attr) << "column " << x + i << ", row " << y;
    }
  }

  // Waits for the end, checks that the shell's screen is back, then types a
  // line into the shell.
  void ExpectClosingAndUsableTerminal(int exitCode) {
    ASSERT_NO_FATAL_FAILURE(ExpectShellScreenBack(exitCode));
    ExpectTypedLine();
  }

  // The program has ended with that code and the shell's screen is back as
  // the shell left it: its line on the first row, then only plain text
  // written after the program's screen was gone (no colour, no frame, no
  // shade), the exit line, and nothing below it.
  void ExpectShellScreenBack(int exitCode) {
    const std::string exitLine = "[exit:" + std::to_string(exitCode) + "]";
    ASSERT_TRUE(session.WaitForText(exitLine, &cells)) << Dump();
    EXPECT_EQ(PaneRow(cells, 0), kShellLine + std::string(80 - std::string(kShellLine).size(), ' ')) << Dump();
    int exitRow = -1;
    for (int row = 1; row < 25 && exitRow < 0; ++row) {
      if (PaneRow(cells, row).rfind(exitLine, 0) == 0) exitRow = row;
    }
    ASSERT_GT(exitRow, 0) << Dump();
    for (int row = exitRow + 1; row < 25; ++row) EXPECT_EQ(PaneRow(cells, row), std::string(80, ' ')) << Dump();
    for (int row = 0; row < exitRow; ++row) {
      const std::string text = PaneRow(cells, row);
      for (const char* drawn : {kFrameTopLeft, kFrameTopRight, kFrameBottomRight, shelltest::kShade})
        EXPECT_EQ(text.find(drawn), std::string::npos) << "row " << row + 1 << "\n" << Dump();
      // The title row; the closing line printed as last words names Dorvane too.
      EXPECT_NE(text.rfind(" Dorvane v3.06", 0), 0u) << "row " << row + 1 << "\n" << Dump();
      for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(cells[row][x].bg, -1) << "row " << row + 1 << ", column " << x + 1;
        EXPECT_EQ(cells[row][x].fg, -1) << "row " << row + 1 << ", column " << x + 1;
      }
    }
  }

  void ExpectTypedLine() {
    session.SendLiteral("hello dorvane");
    session.SendKeys({"Enter"});
    EXPECT_TRUE(session.WaitForText("[typed:hello dorvane]", &cells)) << Dump();
  }

  // The process id of the running dorvane (the session shell's child), 0
  // when there is none.
  pid_t ProgramPid() const {
    const std::string shell = ReadFile(directory / ".shell.pid");
    if (shell.empty()) return 0;
    const std::string id = std::to_string(std::stoi(shell));
    const std::string children = ReadFile("/proc/" + id + "/task/" + id + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::stoi(children));
  }

  // Files under the board whose name ends in suffix.
  std::vector<fs::path> FilesEndingIn(const std::string& suffix) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      const std::string name = shelltest::UpperCopy(entry.path().filename().string());
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        found.push_back(entry.path());
    }
    return found;
  }

  // A board with every file switched on, edited (conference 0 moved behind
  // conference 2) and sent to processing; returns once the second
  // updater has finished, with several more (and their windows' effects)
  // to come.
  void StartProcessing() {
    builder::BoardOptions options;
    options.Mailers = options.Tnet = options.Tomcat = options.Log = true;
    ASSERT_NO_FATAL_FAILURE(StartOnBoard(10, options));
    session.SendKeys({"Space"});
    ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump();
    session.SendKeys({"Right", "Right", "M-i", "F10"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(directory / "WC" / "CONFDESC.DVN") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(directory / "WC" / "CONFDESC.DVN"));
    ASSERT_FALSE(fs::exists(directory / "DORVANE.LOG"));
  }

  // Every file of the run was rewritten: the last step's log is there and
  // no temporary file is left behind.
  void ExpectProcessingCompleted() const {
    EXPECT_TRUE(fs::exists(directory / "WC" / "CONFDESC.DVN"));
    EXPECT_TRUE(fs::exists(directory / "DORVANE.LOG"));
    EXPECT_FALSE(FilesEndingIn(".DVN").empty());
    EXPECT_TRUE(FilesEndingIn(".$$$").empty());
    const std::string log = ReadFile(directory / "DORVANE.LOG");
    EXPECT_FALSE(log.empty());
  }

  std::string Dump() const {
    std::string text;
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) text += PaneRow(cells, row) + "\n";
    return text;
  }

  support::TempDir temp{"dorvane-tmux"};
  const fs::path directory{temp.path};
  TmuxSession session;
  PaneCells cells;
};

TEST_F(TerminalTest, MainScreenAndEveryFailingCheckInOrderThenTheClosing) {
  WriteFile(directory / "DORVANE.CFG",
            "; every check that needs no board fails\r\n"
            "AREAS\r\n"
            "AREASFILE nolist.txt\r\n"
            "TNET\r\n"
            "TNETFILE notnet.lst\r\n");
  StartProgram();

  struct Check {
    const char* message;
    int x1, x2;
  };
  const Check checks[] = {
      {"WildCat! Directory NOT Provided!", 22, 58}, {"Mailer Directory UNKNOWN!", 22, 58},
      {"Check your AREAS.BBS options!", 22, 58},    {"NOLIST.TXT NOT FOUND!", 17, 63},
      {"Check your TNET options!", 22, 58},         {"TNET.CFG NOT FOUND!", 17, 63},
      {"NOTNET.LST NOT FOUND!", 17, 63},
  };
  bool first = true;
  for (const Check& check : checks) {
    ASSERT_TRUE(session.WaitForText(check.message, &cells)) << check.message << "\n" << Dump();
    const int length = static_cast<int>(std::string(check.message).size());
    // Row 2 of the window is screen row 11; the message is centred in it.
    ExpectAt((check.x1 + 1 + check.x2 - 1 - 1) / 2 - length / 2 + 1, 11, check.message, 0x4E);
    EXPECT_EQ(Text(check.x1, 9, 1), kFrameTopLeft) << check.message;
    EXPECT_EQ(Text(check.x2, 9, 1), kFrameTopRight) << check.message;
    EXPECT_EQ(Text(check.x2, 15, 1), kFrameBottomRight) << check.message;
    EXPECT_NE(Text(check.x1, 9, static_cast<std::size_t>(check.x2 - check.x1 + 1)).find(" Error! "),
              std::string::npos);
    EXPECT_EQ(Text(40 - 13, 13, 27), "Press any key to continue..");
    EXPECT_EQ(Attr(40 - 13, 13), 0x4F);

    if (first) {
      first = false;
      // The main screen around the windows.
      ExpectAt(1, 1, " Dorvane v3.06" + std::string(66, ' '), 0x30);
      std::string shadedRow;
      for (int i = 0; i < 80; ++i) shadedRow += shelltest::kShade;
      for (int y = 2; y <= 8; ++y) ExpectAt(1, y, shadedRow, 0x1F);
      const std::vector<std::pair<std::string, int>> help = {
          {"  ", 0x30},     {"Alt-C", 0x34},      {"-Clear  ", 0x30}, {"Alt-D", 0x34},  {"-Delete  ", 0x30},
          {"Alt-I", 0x34},  {"-Insert  ", 0x30},  {"SPACE-", 0x34},   {"Tag  ", 0x30},  {"F10", 0x34},
          {"-Process  ", 0x30}, {"   ESC", 0x34}, {"-QUIT", 0x30},    {"  ", 0x30},
      };
      int x = 1;
      for (const auto& [text, attr] : help) {
        ExpectAt(x, 25, text, attr);
        x += static_cast<int>(text.size());
      }
      EXPECT_EQ(x, 81);
      EXPECT_EQ(Text(66, 24, 9), " Memory: ");
      EXPECT_EQ(Attr(66, 24), 0x1F);
      const std::string rest = Text(75, 24, 6);
      const std::size_t k = rest.find("k ");
      ASSERT_NE(k, std::string::npos) << rest;
      EXPECT_GT(k, 0u);
      for (std::size_t i = 0; i < k; ++i) EXPECT_TRUE(rest[i] >= '0' && rest[i] <= '9') << rest;
      // The shadow of the window: attribute 0x07 over the shaded characters.
      EXPECT_EQ(Text(check.x2 + 1, 12, 1), shelltest::kShade);
      EXPECT_EQ(Attr(check.x2 + 1, 12), 0x07);
      EXPECT_EQ(Attr(check.x1 + 2, 16), 0x07);
    }
    session.SendKeys({"Space"});
  }
  ExpectClosingAndUsableTerminal(1);
}

// The notice itself is the headless screen tests' to check: it is on the
// alternate screen, gone with it when the program ends.
TEST_F(TerminalTest, MissingConfigurationFileEndsWithTheShellScreenBack) {
  StartProgram();
  ExpectClosingAndUsableTerminal(1);
}

TEST_F(TerminalTest, TerminalSmallerThan80By25IsRefused) {
  StartProgram(80, 24);
  ASSERT_NO_FATAL_FAILURE(ExpectShellScreenBack(1));
  // One line of explanation, and nothing drawn.
  EXPECT_NE(PaneRow(cells, 1).find("80 x 25"), std::string::npos) << Dump();
  EXPECT_EQ(PaneRow(cells, 2).substr(0, 8), "[exit:1]") << Dump();
  ExpectTypedLine();
}

// TERM unset or dumb: one line on standard error, exit code 1, before
// anything is drawn.
TEST_F(TerminalTest, TerminalWithoutATypeIsRefused) {
  for (const char* command : {"TERM=dumb ./dorvane", "env -u TERM ./dorvane"}) {
    SCOPED_TRACE(command);
    session.Kill();
    ASSERT_NO_FATAL_FAILURE(StartProgram(80, 25, command));
    ASSERT_NO_FATAL_FAILURE(ExpectShellScreenBack(1));
    EXPECT_NE(PaneRow(cells, 1).find("Dorvane needs TERM to name the terminal's type"), std::string::npos) << Dump();
    EXPECT_EQ(PaneRow(cells, 2).substr(0, 8), "[exit:1]") << Dump();
    ExpectTypedLine();
  }
}

// A fault, abort() or SIGQUIT: the terminal is put back first, then the
// program ends by the signal (no core file; the sanitizers' own fault
// handler left out, as it would report instead of ending).
TEST_F(TerminalTest, CrashSignalsGiveTheShellScreenBackAndEndByTheSignal) {
  for (const int signalNumber : {SIGSEGV, SIGABRT, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    session.Kill();
    fs::remove_all(directory / "WC");
    builder::BoardOptions options;
    options.Conferences = 4;
    builder::BuildBoard(directory.string(), options);
    ASSERT_NO_FATAL_FAILURE(StartProgram(80, 25, "ulimit -c 0; ASAN_OPTIONS=handle_segv=0 ./dorvane"));
    ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump();
    const pid_t program = ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signalNumber), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectShellScreenBack(128 + signalNumber));
    ExpectTypedLine();
  }
}

// TERM=linux, on a pane that keeps no alternate screen (as the Linux
// console): UTF-8 frames while it runs, and at the end the program's screen
// is cleared away, so the shell goes on below none of it.
TEST_F(TerminalTest, LinuxConsoleWithoutAnAlternateScreenIsLeftClean) {
  WriteFile(directory / "DORVANE.CFG", "; no board\r\n");
  ASSERT_NO_FATAL_FAILURE(StartProgram(80, 25, "tmux set-option -w alternate-screen off; TERM=linux ./dorvane"));
  ASSERT_TRUE(session.WaitForText("WildCat! Directory NOT Provided!", &cells)) << Dump();
  EXPECT_NE(Dump().find(kFrameTopLeft), std::string::npos) << Dump();
  EXPECT_NE(Dump().find(shelltest::kShade), std::string::npos) << Dump();
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("[exit:1]", &cells)) << Dump();
  for (int row = 0; row < 25; ++row) {
    const std::string text = PaneRow(cells, row);
    for (const char* drawn : {kFrameTopLeft, kFrameTopRight, kFrameBottomRight, shelltest::kShade})
      EXPECT_EQ(text.find(drawn), std::string::npos) << "row " << row + 1 << "\n" << Dump();
    EXPECT_NE(text.rfind(" Dorvane v3.06", 0), 0u) << "row " << row + 1 << "\n" << Dump();
    for (int x = 0; x < 80; ++x) EXPECT_EQ(cells[row][x].bg, -1) << "row " << row + 1 << ", column " << x + 1;
  }
  ExpectTypedLine();
}

TEST(NotATerminal, StandardInputFromAFileIsRefused) {
  const shelltest::CommandResult result = shelltest::RunCommand({DORVANE_BINARY}, true, true);
  EXPECT_EQ(result.status, 1);
  ASSERT_FALSE(result.output.empty());
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
}

// A board of ten conferences: the editor, an edit, processing, completion.
TEST_F(TerminalTest, EditSessionProcessesTheBoard) {
  builder::BoardOptions options;
  options.Conferences = 10;
  builder::BuildBoard(directory.string(), options);
  const fs::path confDesc = directory / "WC" / "CONFDESC.DAT";
  const std::string before = ReadFile(confDesc);
  ASSERT_EQ(before.size(), 10 * conferences::confdesc::kRecordSize);
  auto nameOf = [](const std::string& bytes, std::size_t record) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + record * conferences::confdesc::kRecordSize;
    conferences::ConfNode node = conferences::NodeFromRecord(p);
    return node.Name.Str();
  };
  StartProgram();

  ASSERT_TRUE(session.WaitForText("(  )  0. " + nameOf(before, 0), &cells)) << Dump();
  // Tag conference 0, go to item 4, insert it there, delete and clear.
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("( 1)  0. " + nameOf(before, 0), &cells)) << Dump();
  session.SendKeys({"Right", "Right", "M-i"});
  ASSERT_TRUE(session.WaitForText("(  )  2. " + nameOf(before, 0), &cells)) << Dump();
  session.SendKeys({"M-d"});
  ASSERT_TRUE(session.WaitForText("(*D)  3. " + nameOf(before, 3), &cells)) << Dump();
  session.SendKeys({"M-c"});
  ASSERT_TRUE(session.WaitForText("(*C)  4.", &cells)) << Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitForText("Process is complete!", &cells, std::chrono::seconds(30))) << Dump();
  EXPECT_NE(Dump().find("Press any key..."), std::string::npos);
  session.SendKeys({"Space"});
  ExpectClosingAndUsableTerminal(0);

  // The definitions in the new order: 1, 2, 0, the cleared 4, 5 to 9.
  EXPECT_EQ(ReadFile(directory / "WC" / "CONFDESC.DVN"), before);
  const std::string after = ReadFile(confDesc);
  ASSERT_EQ(after.size(), 9 * conferences::confdesc::kRecordSize);
  const std::vector<std::string> expected = {nameOf(before, 1), nameOf(before, 2), nameOf(before, 0),
                                             conferences::kClearedName, nameOf(before, 5), nameOf(before, 6),
                                             nameOf(before, 7), nameOf(before, 8), nameOf(before, 9)};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(nameOf(after, i), expected[i]) << "record " << i;
    const auto* p = reinterpret_cast<const uint8_t*>(after.data()) + i * conferences::confdesc::kRecordSize;
    EXPECT_EQ(conferences::GetU16(p + conferences::confdesc::kNumber), i) << "record " << i;
  }
}

// The highlighted cell's display number ("(  )  7. name" gives 7), or -1
// when no cell of the list holds the highlight attribute.
int HighlightedNumber(const shelltest::PaneCells& cells) {
  for (int y = 3; y <= 23; ++y) {
    for (int x : {2, 41}) {
      if (cells[y - 1][x - 1].Attr() != 0x70) continue;
      std::string text;
      for (int i = 0; i < 39; ++i) text += cells[y - 1][x - 1 + i].ch;
      return std::stoi(text.substr(4, 4));
    }
  }
  return -1;
}

// Every movement key of the list, the WordStar keys and the two-key
// Ctrl-Q sequences included, on a list that scrolls (120 items, the last
// first item 79) and on one that fits and wraps (10 items).
TEST_F(TerminalTest, MovementKeysOfTheConferenceList) {
  struct Step {
    std::vector<std::string> keys;
    int highlighted;  // display number: item - 1
  };
  struct Case {
    int conferences;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {120,
       {{{"End"}, 119},       {{"Home"}, 0},         {{"NPage"}, 42},       {{"C-c"}, 78},      {{"C-r"}, 36},
        {{"C-x"}, 38},        {{"C-d"}, 39},         {{"C-s"}, 38},         {{"C-e"}, 36},      {{"Up"}, 34},
        {{"C-q", "c"}, 119},  {{"C-q", "C-r"}, 0},   {{"C-w"}, 0},          {{"Left"}, 0},      {{"C-z"}, 2},
        {{"Down"}, 4},        {{"Right"}, 5},        {{"F1"}, 5},           {{"M-f"}, 5},       {{"x"}, 5},
        {{"C-q", "R"}, 0},    {{"PPage"}, 0},        {{"C-q", "C-c"}, 119}, {{"Right"}, 119}}},
      {10,
       {{{"Up"}, 9}, {{"Right"}, 0}, {{"Left"}, 9}, {{"Down"}, 0}, {{"C-c"}, 8}, {{"C-c"}, 1}, {{"End"}, 9},
        {{"C-r"}, 1}, {{"C-r"}, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conferences);
    session.Kill();
    fs::remove_all(directory / "WC");
    ASSERT_NO_FATAL_FAILURE(StartOnBoard(c.conferences));
    ASSERT_TRUE(session.WaitFor([](const shelltest::PaneCells& now) { return HighlightedNumber(now) == 0; }, &cells))
        << Dump();
    if (c.conferences > 42) ExpectAt(66, 24, "  \u2193 for more ", 0x1C);
    for (const Step& step : c.steps) {
      std::string keys;
      for (const std::string& key : step.keys) keys += key + " ";
      SCOPED_TRACE(keys);
      session.SendKeys(step.keys);
      EXPECT_TRUE(session.WaitFor(
          [&](const shelltest::PaneCells& now) { return HighlightedNumber(now) == step.highlighted; }, &cells))
          << "highlighted " << HighlightedNumber(cells) << "\n" << Dump();
    }
    if (c.conferences > 42) ExpectAt(66, 24, " \u2191  for more ", 0x1C);
    // Alt-F and the printable keys marked nothing: Esc ends without a question.
    EXPECT_EQ(Dump().find("(*D)"), std::string::npos) << Dump();
    session.SendKeys({"Escape"});
    ExpectClosingAndUsableTerminal(0);
  }
}

TEST_F(TerminalTest, EscAfterAnEditAsksFirstAndNoReturnsToTheList) {
  ASSERT_NO_FATAL_FAILURE(StartOnBoard(10));
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitForText("    Abort program (Y/N) [N] ", &cells)) << Dump();
  ExpectAt(33, 9, " Exit Request ", 0x4F);
  ExpectAt(28, 11, "All changes will be lost!", 0x4E);
  session.SendKeys({"n"});
  ASSERT_TRUE(session.WaitFor([](const shelltest::PaneCells& now) {
    return PaneRow(now, 8).find("Exit Request") == std::string::npos;
  }, &cells)) << Dump();
  EXPECT_NE(Dump().find("( 1)  0. "), std::string::npos) << Dump();
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitForText("    Abort program (Y/N) [N] ", &cells)) << Dump();
  session.SendKeys({"y"});
  ExpectClosingAndUsableTerminal(0);
  EXPECT_TRUE(FilesEndingIn(".DVN").empty());
}

// Every file below dir with its bytes, less the program, its configuration
// (its DRIVE line names the board) and the files of the tmux session.
support::FileTree FilesBelow(const fs::path& dir) {
  support::FileTree files = support::WithoutJournal(support::ReadTree(dir));
  std::erase_if(files, [](const auto& file) {
    return file.first == "dorvane" || file.first == "DORVANE.CFG" || file.first.front() == '.';
  });
  return files;
}

// The same files with the same bytes, name by name.
void ExpectSameFiles(const support::FileTree& expected, const support::FileTree& actual) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << name << " missing";
      continue;
    }
    EXPECT_EQ(found->second, bytes) << name;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

// The board in dir run on the headless screen with the keys.
void RunHeadlessTwin(const std::string& dir, std::deque<int> keys) {
  support::HeadlessRun headless;
  headless.state.ProgramDirectory = dir + "/";
  headless.backend.Keys = std::move(keys);
  ASSERT_EQ(shell::RunDorvane(headless.state), 0);
}

// A session in the real terminal leaves every file of the board, mail
// program files and log included, byte for byte as the same keys leave a
// twin board on the headless screen; the headless run's files are the ones
// the updaters' own tests check rule by rule.
TEST_F(TerminalTest, SessionLeavesEveryFileAsTheSameKeysOnTheHeadlessScreen) {
  builder::BoardOptions options;
  options.Conferences = 12;
  options.Mailers = options.Tnet = options.Tomcat = options.Sort = options.Log = true;
  builder::BuildBoard(directory.string(), options);
  support::TempDir twin{"dorvane-twin"};
  builder::BuildBoard(twin.path, options);
  const auto before = FilesBelow(directory);
  ASSERT_EQ(before, FilesBelow(twin.path));

  StartProgram();
  ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump();
  // The last conference to the front, then one deleted and one cleared.
  session.SendKeys({"End", "Space"});
  ASSERT_TRUE(session.WaitForText("( 1) 11. ", &cells)) << Dump();
  session.SendKeys({"Home", "M-i"});
  ASSERT_TRUE(session.WaitForText("(  )  1. ", &cells)) << Dump();
  session.SendKeys({"Down", "Down", "M-d"});
  ASSERT_TRUE(session.WaitForText("(*D)  4. ", &cells)) << Dump();
  session.SendKeys({"Right", "M-c"});
  ASSERT_TRUE(session.WaitForText("(*C)  6.", &cells)) << Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitForText("Process is complete!", &cells, std::chrono::seconds(30))) << Dump();
  session.SendKeys({"Space"});
  ExpectClosingAndUsableTerminal(0);

  ASSERT_NO_FATAL_FAILURE(RunHeadlessTwin(twin.path, {screen::kKeyEnd, screen::kKeySpace, screen::kKeyHome,
                                                       screen::AltKey('I'), screen::kKeyDown, screen::kKeyDown,
                                                       screen::AltKey('D'), screen::kKeyRight, screen::AltKey('C'),
                                                       screen::kKeyF10, ' '}));

  const auto terminalRun = FilesBelow(directory);
  const auto headlessRun = FilesBelow(twin.path);
  EXPECT_NE(terminalRun, before);
  EXPECT_EQ(support::Listing(directory / "WC"), support::Listing(fs::path(twin.path) / "WC"));
  ExpectSameFiles(headlessRun, terminalRun);
  // Anchors: 11 definitions, the old 11th first and numbered 0.
  const std::string confDesc = terminalRun.at("WC/CONFDESC.DAT");
  ASSERT_EQ(confDesc.size(), 11 * conferences::confdesc::kRecordSize);
  const auto* first = reinterpret_cast<const uint8_t*>(confDesc.data());
  EXPECT_EQ(conferences::NodeFromRecord(first).Name.Str(),
            conferences::NodeFromRecord(reinterpret_cast<const uint8_t*>(before.at("WC/CONFDESC.DAT").data()) +
                                        11 * conferences::confdesc::kRecordSize)
                .Name.Str());
  EXPECT_EQ(conferences::GetU16(first + conferences::confdesc::kNumber), 0);
  EXPECT_NE(terminalRun.at("DORVANE.LOG").find("Conference: 3 DELETED!\r\n"), std::string::npos);
}

// Starts dorvane three times: the run (killed in the middle), a new start
// that finishes it, then the undo; Enter goes from one to the next. A
// killed program cannot give the terminal back: stty does, as a sysop's
// `reset` would.
constexpr const char* kRecoveryScript =
    "echo $$ > .shell.pid\n"
    "./dorvane; status=$?; stty sane; printf '\\r[first:%d]\\n' \"$status\"\n"
    "IFS= read -r line\n"
    "./dorvane; printf '\\r[second:%d]\\n' \"$?\"\n"
    "IFS= read -r line\n"
    "./dorvane --undo; printf '\\r[undo:%d]\\n' \"$?\"\n"
    "sleep 600\n";

// A large board killed (SIGKILL) in the middle of processing: the next
// start offers to finish, Y, and every file ends as an uninterrupted run of
// the same keys leaves a twin; then --undo, Y, and every file but the log
// is as before the run.
TEST_F(TerminalTest, RunKilledInTheMiddleIsFinishedThenUndone) {
  builder::BoardOptions options;
  options.Conferences = 200;
  options.Users = 5000;
  options.Mailers = options.Tnet = options.Tomcat = options.Sort = options.Log = true;
  builder::BuildBoard(directory.string(), options);
  support::TempDir twin{"dorvane-twin"};
  builder::BuildBoard(twin.path, options);
  const auto before = FilesBelow(directory);

  fs::copy_file(DORVANE_BINARY, directory / "dorvane", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(session.Start(directory, kRecoveryScript));
  ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump();
  // Conference 0 behind conference 1, then one deleted and one cleared.
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump();
  session.SendKeys({"Right", "Right", "M-i"});
  ASSERT_TRUE(session.WaitForText("(  )  0. ", &cells)) << Dump();
  session.SendKeys({"Down", "Down", "M-d"});
  ASSERT_TRUE(session.WaitForText("(*D)", &cells)) << Dump();
  session.SendKeys({"Right", "M-c"});
  ASSERT_TRUE(session.WaitForText("(*C)", &cells)) << Dump();
  const pid_t program = ProgramPid();
  ASSERT_GT(program, 0);
  session.SendKeys({"F10"});
  // Killed once the first step is recorded done, with the others to come.
  const fs::path journal = directory / "WC" / "DORVANE.JNL";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(journal).find(shell::DoneLine("UpdateConfDesc")) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(::kill(program, SIGKILL), 0);
  ASSERT_TRUE(session.WaitForText("[first:137]", &cells)) << Dump();
  ASSERT_EQ(ReadFile(journal).find("\ncomplete\n"), std::string::npos) << "the run ended before it was killed";
  EXPECT_NE(FilesBelow(directory), before);

  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitForText("The last run did not finish.", &cells)) << Dump();
  ASSERT_TRUE(session.WaitForText("Finish it now (Y/N) [Y]", &cells)) << Dump();
  session.SendKeys({"y"});
  ASSERT_TRUE(session.WaitForText("Process is complete!", &cells, std::chrono::seconds(60))) << Dump();
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("[second:0]", &cells)) << Dump();

  ASSERT_NO_FATAL_FAILURE(RunHeadlessTwin(twin.path, {screen::kKeySpace, screen::kKeyRight, screen::kKeyRight,
                                                       screen::AltKey('I'), screen::kKeyDown, screen::kKeyDown,
                                                       screen::AltKey('D'), screen::kKeyRight, screen::AltKey('C'),
                                                       screen::kKeyF10, ' '}));
  ExpectSameFiles(FilesBelow(twin.path), FilesBelow(directory));

  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitForText("Undo the last run (Y/N) [N]", &cells)) << Dump();
  session.SendKeys({"y"});
  ASSERT_TRUE(session.WaitForText("Undo is complete!", &cells, std::chrono::seconds(60))) << Dump();
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("[undo:0]", &cells)) << Dump();
  auto undone = FilesBelow(directory);
  const std::string log = undone["DORVANE.LOG"];
  EXPECT_NE(log.find("Undo of the run of "), std::string::npos) << log;
  undone.erase("DORVANE.LOG");
  ExpectSameFiles(before, undone);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(FilesEndingIn("DORVANE.UND").empty());
}

TEST_F(TerminalTest, QuitWithoutEditsEndsAtOnceWithNothingWritten) {
  ASSERT_NO_FATAL_FAILURE(StartOnBoard(5));
  session.SendKeys({"Escape"});
  ExpectClosingAndUsableTerminal(0);
  EXPECT_FALSE(fs::exists(directory / "WC" / "CONFDESC.DVN"));
}

TEST_F(TerminalTest, TerminationBeforeProcessingRestoresTheTerminalAndWritesNothing) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    session.Kill();
    fs::remove_all(directory / "WC");
    ASSERT_NO_FATAL_FAILURE(StartOnBoard(6));
    session.SendKeys({"Space"});
    ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump();
    const pid_t program = ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signalNumber), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectShellScreenBack(1));
    ExpectTypedLine();
    EXPECT_TRUE(FilesEndingIn(".DVN").empty());
    EXPECT_FALSE(fs::exists(directory / "DORVANE.LOG"));
  }
}

TEST_F(TerminalTest, TerminationDuringProcessingWaitsForTheFilesThenEnds) {
  ASSERT_NO_FATAL_FAILURE(StartProcessing());
  const pid_t program = ProgramPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(session.WaitForText("[exit:1]", &cells, std::chrono::seconds(30))) << Dump();
  // Ended once the log was written, without the completion window's wait.
  EXPECT_EQ(Dump().find("Process is complete!"), std::string::npos) << Dump();
  // The last words say first that the run was completed, then the signal.
  const std::string screen = Dump();
  const std::size_t completed = screen.find("The run was completed: every file is in the new numbering.");
  const std::size_t stopped = screen.find("Dorvane was stopped by a signal: Terminated (SIGTERM).");
  ASSERT_NE(completed, std::string::npos) << screen;
  ASSERT_NE(stopped, std::string::npos) << screen;
  ASSERT_LT(completed, stopped) << screen;
  EXPECT_EQ(std::count(screen.begin() + static_cast<std::ptrdiff_t>(completed),
                       screen.begin() + static_cast<std::ptrdiff_t>(stopped), '\n'),
            1)
      << screen;
  ExpectProcessingCompleted();
  ExpectTypedLine();
}

TEST_F(TerminalTest, HangUpDuringProcessingStillCompletesTheFiles) {
  ASSERT_NO_FATAL_FAILURE(StartProcessing());
  const pid_t program = ProgramPid();
  ASSERT_GT(program, 0);
  // The terminal goes away: the pane, its pty and the shell die.
  session.Kill();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kill(program, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(kill(program, 0), 0) << "dorvane did not end after the hang-up";
  ExpectProcessingCompleted();
}

// The start command's sample board (scripts/sample_board.sh, as
// scripts/try.sh makes it) through a whole session, then the inspector's
// account of the run against the copy taken before it.
TEST_F(TerminalTest, StartCommandsBoardThroughAWholeSession) {
  const fs::path sourceDirectory = fs::path(__FILE__).parent_path().parent_path().parent_path();
  const fs::path buildDirectory = fs::path(DORVANE_BINARY).parent_path();
  const fs::path board = directory / "board";
  const shelltest::CommandResult made = shelltest::RunCommand(
      {"bash", (sourceDirectory / "scripts" / "sample_board.sh").string(), buildDirectory.string(), board.string()},
      true);
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(fs::exists(board / "dorvane"));
  ASSERT_TRUE(fs::exists(directory / "board-before" / "DORVANE.CFG"));

  StartProgramIn(board);
  ASSERT_TRUE(session.WaitForText("(  ) 23. ", &cells)) << Dump();
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("( 1)  0. ", &cells)) << Dump();
  session.SendKeys({"Right", "Right", "M-i"});
  ASSERT_TRUE(session.WaitForText("(  )  2. ", &cells)) << Dump();
  session.SendKeys({"M-d"});
  ASSERT_TRUE(session.WaitForText("(*D)  3. ", &cells)) << Dump();
  session.SendKeys({"M-c"});
  ASSERT_TRUE(session.WaitForText("(*C)  4.", &cells)) << Dump();
  session.SendKeys({"F10"});
  ASSERT_TRUE(session.WaitForText("Process is complete!", &cells, std::chrono::seconds(30))) << Dump();
  session.SendKeys({"Space"});
  ASSERT_TRUE(session.WaitForText("[exit:0]", &cells)) << Dump();

  const shelltest::CommandResult diff = shelltest::RunCommand(
      {(buildDirectory / "inspect_board").string(), "--diff", (directory / "board-before").string(), board.string()});
  EXPECT_EQ(diff.status, 0) << diff.output;
  EXPECT_NE(diff.output.find("Conferences: 24 -> 23: 1 moved"), std::string::npos) << diff.output;
  EXPECT_NE(diff.output.find("1 removed, 1 cleared"), std::string::npos) << diff.output;
  EXPECT_NE(diff.output.find("MAKEWILD.DAT conference count 24 -> 23"), std::string::npos) << diff.output;
  EXPECT_NE(diff.output.find("Every change follows the conferences to their new numbers."), std::string::npos)
      << diff.output;
  EXPECT_TRUE(fs::exists(board / "DORVANE.LOG"));
}

// The pane's rows as the program drew them outside a UTF-8 locale: colours
// dropped, and what stands in the line-drawing set (between SO and SI, as
// tmux gives it back) as the box characters it shows. Empty when the pane
// holds a byte beyond ASCII.
std::vector<std::string> DrawnRows(const std::string& captured) {
  static const std::map<char, std::string> kLineDrawing = {
      {'a', "\u2592"}, {'l', "\u250C"}, {'k', "\u2510"}, {'m', "\u2514"},
      {'j', "\u2518"}, {'q', "\u2500"}, {'x', "\u2502"}, {'.', "\u2193"}, {'-', "\u2191"},
  };
  std::vector<std::string> rows(1);
  bool graphics = false;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const char c = captured[i];
    if (static_cast<uint8_t>(c) >= 0x80) return {};
    if (c == '\x1b') {
      while (i < captured.size() && !(captured[i] >= 0x40 && captured[i] <= 0x7E && captured[i] != '[')) ++i;
    } else if (c == '\x0e' || c == '\x0f') {
      graphics = c == '\x0e';
    } else if (c == '\n') {
      rows.emplace_back();
    } else if (graphics && kLineDrawing.count(c) != 0) {
      rows.back() += kLineDrawing.at(c);
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

std::string Repeat(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// Outside a UTF-8 locale the frames and shades come in the terminal's
// line-drawing set when its terminfo entry has one (tmux's does), in ASCII
// when there is no entry; never a byte beyond ASCII.
TEST_F(TerminalTest, LocaleWithoutUtf8DrawsLineDrawingOrAscii) {
  struct Case {
    const char* command;
    std::string shade, topLeft, topRight, horizontal, vertical;
  };
  const Case cases[] = {
      {"LC_ALL=C ./dorvane", "\u2592", "\u250C", "\u2510", "\u2500", "\u2502"},
      {"LC_ALL=C TERM=no-such-terminal ./dorvane", ":", "+", "+", "=", "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    session.Kill();
    WriteFile(directory / "DORVANE.CFG", "; no board\r\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram(80, 25, c.command));
    ASSERT_TRUE(session.WaitForText("WildCat! Directory NOT Provided!", &cells)) << Dump();
    const std::string captured = session.Tmux({"capture-pane", "-t", "0", "-p", "-e", "-N"}).output;
    const std::vector<std::string> rows = DrawnRows(captured);
    ASSERT_GE(rows.size(), 16u) << captured;
    EXPECT_EQ(rows[0], " Dorvane v3.06" + std::string(66, ' '));
    for (int y = 2; y <= 8; ++y) EXPECT_EQ(rows[y - 1], Repeat(c.shade, 80)) << "row " << y;
    EXPECT_EQ(rows[8], Repeat(c.shade, 21) + c.topLeft + Repeat(c.horizontal, 13) + " Error! " +
                           Repeat(c.horizontal, 14) + c.topRight + Repeat(c.shade, 22));
    EXPECT_EQ(rows[10], Repeat(c.shade, 21) + c.vertical + " WildCat! Directory NOT Provided!  " + c.vertical +
                            Repeat(c.shade, 22));
    session.SendKeys({"Space"});
    ExpectClosingAndUsableTerminal(1);
  }
}

// Shrunk below 80 x 25: one centred line asks for the size, a key pressed
// meanwhile waits; grown again: the whole screen, then the key's effect.
TEST_F(TerminalTest, ShrunkTerminalAsksForItsSizeUntilRegrown) {
  ASSERT_NO_FATAL_FAILURE(StartOnBoard(10));
  ASSERT_TRUE(session.WaitFor([](const PaneCells& now) { return HighlightedNumber(now) == 0; }, &cells)) << Dump();
  session.Tmux({"resize-window", "-t", "0", "-x", "60", "-y", "20"});
  const std::string request(screen::kTooSmallText);
  ASSERT_TRUE(session.WaitForText(request, &cells)) << Dump();
  session.SendKeys({"Right"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  cells = session.Capture();
  for (int row = 0; row < 20; ++row) {
    const std::string expected = row == 9 ? std::string(9, ' ') + request : "";
    std::string text = PaneRow(cells, row);
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(text, expected) << "row " << row + 1 << "\n" << Dump();
  }

  session.Tmux({"resize-window", "-t", "0", "-x", "80", "-y", "25"});
  ASSERT_TRUE(session.WaitFor([](const PaneCells& now) { return HighlightedNumber(now) == 1; }, &cells)) << Dump();
  ExpectAt(1, 1, " Dorvane v3.06" + std::string(66, ' '), 0x30);
  EXPECT_EQ(Text(1, 2, 1), kFrameTopLeft) << Dump();
  EXPECT_EQ(Dump().find(request), std::string::npos) << Dump();
  session.SendKeys({"Escape"});
  ExpectClosingAndUsableTerminal(0);
}

}  // namespace
