// The shell's own screens on the scripted backend: the main screen, the
// completion window, the fatal error report and the run-time notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/run_time_error.h"
#include "screen/windows.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"

namespace {

using shelltest::AnySnapshotContains;
using shelltest::ShellTest;
using support::CellAt;
using support::ReadFile;
using support::RowText;
using support::WriteFile;

// Expected (character, attribute) of a run of cells.
void ExpectRun(const screen::CellBuffer& cells, int x, int y, const std::string& text, uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const screen::Cell& cell = CellAt(cells, x + static_cast<int>(i), y);
    EXPECT_EQ(cell.Ch, static_cast<uint8_t>(text[i])) << "column " << x + i << ", row " << y;
    EXPECT_EQ(cell.Attr, attr) << "column " << x + i << ", row " << y;
  }
}

TEST_F(ShellTest, MainScreenCellsAndAttributes) {
  shell::DrawMainScreen(*state);
  const screen::CellBuffer& cells = Cells();

  EXPECT_TRUE(state->Screen.Shadows);
  EXPECT_EQ(state->Screen.TextAttr, 0x1F);

  ExpectRun(cells, 1, 1, " Dorvane v3.06", 0x30);
  ExpectRun(cells, 15, 1, std::string(66, ' '), 0x30);

  const std::string memory = " Memory: " + std::to_string(state->Pool.Free() / 1024) + "k ";
  for (int y = 2; y <= 24; ++y) {
    for (int x = 1; x <= screen::kColumns; ++x) {
      if (y == 24 && x >= 66 && x < 66 + static_cast<int>(memory.size())) continue;
      ASSERT_EQ(CellAt(cells, x, y).Ch, 0xB1) << x << "," << y;
      ASSERT_EQ(CellAt(cells, x, y).Attr, 0x1F) << x << "," << y;
    }
  }
  ExpectRun(cells, 66, 24, memory, 0x1F);
  EXPECT_LE(66 + static_cast<int>(memory.size()) - 1, screen::kColumns);

  struct HelpRun {
    int column;
    const char* text;
    uint8_t attr;
  };
  const HelpRun help[] = {
      {1, "  ", 0x30},          {3, "Alt-C", 0x34},      {8, "-Clear  ", 0x30},  {16, "Alt-D", 0x34},
      {21, "-Delete  ", 0x30},  {30, "Alt-I", 0x34},     {35, "-Insert  ", 0x30}, {44, "SPACE-", 0x34},
      {50, "Tag  ", 0x30},      {55, "F10", 0x34},       {58, "-Process  ", 0x30}, {68, "   ESC", 0x34},
      {74, "-QUIT", 0x30},      {79, "  ", 0x30},
  };
  for (const HelpRun& run : help) ExpectRun(cells, run.column, 25, run.text, run.attr);
  // The last character of the help stands in column 78.
  EXPECT_EQ(CellAt(cells, 78, 25).Ch, 'T');
}

TEST_F(ShellTest, CompletionWindowWaitsForAKeyAndRestoresTheScreen) {
  shell::DrawMainScreen(*state);
  const screen::CellBuffer before = Cells();
  backend.keys = {'x'};
  shell::ShowCompletion(*state);

  ASSERT_EQ(backend.snapshots.size(), 1u);
  const screen::CellBuffer& shown = backend.snapshots[0];
  EXPECT_EQ(CellAt(shown, 22, 9).Ch, 0xD5);
  EXPECT_EQ(CellAt(shown, 58, 15).Ch, 0xBE);
  EXPECT_NE(RowText(shown, 9, 22, 37).find(" Status "), std::string::npos);
  // Inside columns 23..57: "Process is complete!" from (23 + 57 - 1) / 2 - 10 + 1 = 30.
  ExpectRun(shown, 30, 11, "Process is complete!", 0x1F);
  ExpectRun(shown, 32, 13, "Press any key...", 0x1F);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_EQ(Cells(), before);
}

TEST_F(ShellTest, CompletionWindowIsSkippedWhenItCannotBeMade) {
  shell::DrawMainScreen(*state);
  state->Pool.Fault = [](std::size_t) { return true; };
  backend.keys = {'x'};
  shell::ShowCompletion(*state);
  EXPECT_TRUE(backend.snapshots.empty());
  EXPECT_EQ(backend.keys.size(), 1u);
}

TEST(ErrorFileLine, MonthDayYearWithoutLeadingZeros) {
  struct Case {
    dos::Date date;
    std::string message;
    std::string expected;
  };
  const std::string longMessage = "Error opening: " + std::string(300, 'X');
  const std::vector<Case> cases = {
      {{2026, 3, 7}, "Error opening: C:\\WC\\CONFDESC.DAT", "3-7-2026  Error opening: C:\\WC\\CONFDESC.DAT"},
      {{1999, 12, 31}, "Error opening: MAKEWILD.DAT", "12-31-1999  Error opening: MAKEWILD.DAT"},
      {{2030, 10, 1}, "", "10-1-2030  "},
      {{2026, 1, 20}, longMessage, "1-20-2026  " + longMessage.substr(0, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::ErrorFileLine(c.date, c.message), c.expected);
}

std::string TodayLine(const std::string& message) { return shell::ErrorFileLine(dos::Today(), message) + "\r\n"; }

TEST_F(ShellTest, FatalErrorAppendsToTheErrorFileInTheCurrentDirectory) {
  // The program's directory is elsewhere: the error file must not go there.
  std::filesystem::create_directory(directory / "program");
  state->ProgramDirectory = (directory / "program").string() + "/";
  WriteFile(directory / "Dorvane.err", "1-2-2025  Error opening: OLD.DAT\r\n");

  shell::DrawMainScreen(*state);
  backend.keys = {' ', ' '};
  shell::ReportFatalError(*state, "Error opening: C:\\WC\\CONFDESC.DAT");
  backend.keys.push_back(' ');
  shell::ReportFatalError(*state, "Error opening: C:\\WC\\MAKEWILD.DAT");

  EXPECT_EQ(ReadFile(directory / "Dorvane.err"), "1-2-2025  Error opening: OLD.DAT\r\n" +
                                                     TodayLine("Error opening: C:\\WC\\CONFDESC.DAT") +
                                                     TodayLine("Error opening: C:\\WC\\MAKEWILD.DAT"));
  EXPECT_FALSE(std::filesystem::exists(directory / "program" / "Dorvane.err"));
}

TEST_F(ShellTest, FatalErrorWindowThenClosingLinesOnTheWholeScreen) {
  state->SavedTextAttr = 0x07;
  shell::DrawMainScreen(*state);
  backend.keys = {'q'};
  const std::string message = "Error opening: C:\\WC\\CONFDESC.DAT";
  shell::ReportFatalError(*state, message);

  EXPECT_EQ(ReadFile(directory / "Dorvane.err"), TodayLine(message));

  ASSERT_EQ(backend.snapshots.size(), 1u);
  const screen::CellBuffer& shown = backend.snapshots[0];
  EXPECT_EQ(CellAt(shown, 11, 9).Ch, 0xD5);
  EXPECT_EQ(CellAt(shown, 69, 9).Ch, 0xB8);
  EXPECT_EQ(CellAt(shown, 69, 15).Ch, 0xBE);
  EXPECT_EQ(CellAt(shown, 11, 15).Ch, 0xD4);
  EXPECT_NE(RowText(shown, 9, 11, 59).find(" Error! "), std::string::npos);
  // Inside columns 12..68: a text of length L starts at 40 - L div 2.
  ExpectRun(shown, 40 - static_cast<int>(message.size()) / 2, 11, message, 0x4F);
  ExpectRun(shown, 40 - 27 / 2, 13, "Press any key to continue..", 0x4F);
  EXPECT_EQ(CellAt(shown, 12, 12).Attr, 0x4E);

  // The whole screen is cleared in SavedTextAttr; the lines follow an empty one.
  const screen::CellBuffer& cells = Cells();
  const std::string closing = "See DORVANE.ERR for error message!";
  for (int y = 1; y <= screen::kRows; ++y) {
    std::string expected(screen::kColumns, ' ');
    if (y == 2) expected.replace(0, closing.size(), closing);
    EXPECT_EQ(RowText(cells, y), expected) << "row " << y;
    for (int x = 1; x <= screen::kColumns; ++x) ASSERT_EQ(CellAt(cells, x, y).Attr, 0x07) << x << "," << y;
  }
  EXPECT_TRUE(state->Screen.CursorVisible);
  EXPECT_EQ(state->Screen.CursorY, 4);
}

TEST_F(ShellTest, FatalErrorInsideTheCallersStatusWindowLeavesTheMainScreen) {
  state->SavedTextAttr = 0x07;
  shell::DrawMainScreen(*state);
  const screen::CellBuffer mainScreen = Cells();
  ASSERT_NE(screen::StatusWindow(state->Screen, screen::kStatusBox, screen::kStatusStyle, " Status "), nullptr);
  backend.keys = {' '};
  shell::ReportFatalError(*state, "Error opening: C:\\WC\\SECLEVEL.DAT");

  const screen::CellBuffer& cells = Cells();
  // Inside of the status window: 23..57, rows 10..14.
  EXPECT_EQ(RowText(cells, 10, 23, 35), std::string(35, ' '));
  EXPECT_EQ(RowText(cells, 11, 23, 35), "See DORVANE.ERR for error message! ");
  EXPECT_EQ(CellAt(cells, 23, 11).Attr, 0x07);
  EXPECT_EQ(CellAt(cells, 22, 9).Ch, 0xD5);  // its frame stays
  for (int y = 2; y <= 8; ++y) EXPECT_EQ(RowText(cells, y), RowText(mainScreen, y)) << "row " << y;
  EXPECT_EQ(RowText(cells, 1), RowText(mainScreen, 1));
  EXPECT_EQ(RowText(cells, 25), RowText(mainScreen, 25));
}

TEST_F(ShellTest, FatalErrorWithoutMemoryForItsWindowStillWritesTheLine) {
  shell::DrawMainScreen(*state);
  state->Pool.Fault = [](std::size_t) { return true; };
  backend.keys = {' '};
  shell::ReportFatalError(*state, "Error opening: X");
  EXPECT_TRUE(backend.snapshots.empty());
  EXPECT_EQ(ReadFile(directory / "Dorvane.err"), TodayLine("Error opening: X"));
  EXPECT_EQ(RowText(Cells(), 2, 1, 34), "See DORVANE.ERR for error message!");
}

TEST_F(ShellTest, FatalErrorWhoseErrorFileCannotBeMadeIsARunTimeError) {
  std::filesystem::create_directory(directory / "Dorvane.err");
  shell::DrawMainScreen(*state);
  EXPECT_THROW(shell::ReportFatalError(*state, "Error opening: X"), dos::RunTimeError);
}

TEST(RunTimeNotice, NineLinesOfTheNotice) {
  struct Case {
    dos::RunTimeError error;
    std::string address;
    std::string code;
  };
  const Case cases[] = {
      {{2, 4660, 86}, "  Address = 4660:86         ", "     Code = 2              "},
      {{203, 0, 0}, "  Address = 0:0         ", "     Code = 203              "},
      {{100, 65535, 65535}, "  Address = 65535:65535         ", "     Code = 100              "},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = shell::RunTimeNoticeLines(c.error);
    ASSERT_EQ(lines.size(), 9u);
    const std::string blank(37, ' ');
    EXPECT_EQ(lines[0], blank);
    EXPECT_EQ(lines[1], "  Please write this down and report  ");
    EXPECT_EQ(lines[2], "  the info to KESTRAVEL BBS as soon  ");
    EXPECT_EQ(lines[3], "  as you have the chance!            ");
    EXPECT_EQ(lines[4], blank);
    EXPECT_EQ(lines[5], c.address);
    EXPECT_EQ(lines[6], c.code);
    EXPECT_EQ(lines[7], blank);
    EXPECT_EQ(lines[8], " Press any key when finished.....    ");
    for (int i : {0, 1, 2, 3, 4, 7, 8}) EXPECT_EQ(lines[i].size(), 37u) << i;
  }
}

TEST_F(ShellTest, RunTimeNoticeAtTheCursorAfterALineBreak) {
  shell::DrawMainScreen(*state);
  screen::GotoXY(state->Screen, 5, 3);
  backend.keys = {' '};
  shell::ShowRunTimeNotice(*state, dos::RunTimeError{100, 12, 34});

  const screen::CellBuffer& cells = Cells();
  EXPECT_EQ(RowText(cells, 4, 1, 37), std::string(37, ' '));
  EXPECT_EQ(RowText(cells, 5, 1, 37), "  Please write this down and report  ");
  EXPECT_EQ(RowText(cells, 9, 1, 24), "  Address = 12:34       ");
  EXPECT_EQ(RowText(cells, 10, 1, 29), "     Code = 100              ");
  EXPECT_EQ(RowText(cells, 12, 1, 37), " Press any key when finished.....    ");
  EXPECT_EQ(CellAt(cells, 1, 5).Attr, 0x0E);
  EXPECT_EQ(CellAt(cells, 38, 5).Ch, 0xB1);  // the main screen beside the block
  EXPECT_EQ(backend.discards, 1);
  EXPECT_EQ(backend.snapshots.size(), 1u);
  EXPECT_TRUE(backend.keys.empty());
}

TEST_F(ShellTest, RunTimeNoticeInsideAStatusWindowWrapsAndScrolls) {
  shell::DrawMainScreen(*state);
  ASSERT_NE(screen::StatusWindow(state->Screen, screen::kStatusBox, screen::kStatusStyle, " Status "), nullptr);
  backend.keys = {' '};
  shell::ShowRunTimeNotice(*state, dos::RunTimeError{2, 1, 2});
  const screen::CellBuffer& cells = Cells();
  // Inside 35 wide: each 37-character line wraps; the window scrolled and
  // the last line's end stands on the bottom rows of the window.
  EXPECT_NE(RowText(cells, 12, 23, 35).find(" Press any key when finished....."), std::string::npos);
  EXPECT_EQ(CellAt(cells, 60, 12).Ch, 0xB1);  // nothing written outside the window
  EXPECT_EQ(CellAt(cells, 23, 10).Attr, 0x0E);
}

}  // namespace
