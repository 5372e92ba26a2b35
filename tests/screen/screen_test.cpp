#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "dos/run_time_error.h"
#include "screen/windows.h"
#include "screen_fixture.h"

using namespace screen;

namespace {

// Fills the whole screen with a pattern that no window draws.
void FillPattern(Screen& s) {
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x)
      s.Cells[y][x] = Cell{static_cast<uint8_t>('a' + (x + y) % 26), static_cast<uint8_t>(0x10 + (x * 7 + y) % 0x60)};
}

constexpr WindowStyle kPlainStyle{.Attr = 0x1F, .FrameAttr = 0x1F, .HeaderAttr = 0x1F};

}  // namespace

TEST(WriteText, WrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  ScreenFixture f;
  FillPattern(f.screen);
  Window* window = NewWindow(f.screen, {10, 2, 16, 6}, {.Attr = 0x1E, .FrameAttr = 0x1F, .HeaderAttr = 0x2F}, "");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ShowWindow(f.screen, window));
  const CellBuffer outside = f.screen.Cells;

  WriteText(f.screen, "ABCDEFGHIJ");
  EXPECT_EQ(f.Text(11, 3, 5), "ABCDE");
  EXPECT_EQ(f.Text(11, 4, 5), "FGHIJ");
  // The character in the last column takes the cursor to the next row at once.
  EXPECT_EQ(WhereX(f.screen), 1);
  EXPECT_EQ(WhereY(f.screen), 3);
  WriteText(f.screen, "K");
  EXPECT_EQ(f.Text(11, 5, 5), "K    ");
  // The window is full: each further line scrolls its rows, nothing else.
  WriteText(f.screen, "\nL");
  EXPECT_EQ(f.Text(11, 3, 5), "FGHIJ");
  EXPECT_EQ(f.Text(11, 4, 5), "K    ");
  EXPECT_EQ(f.Text(11, 5, 5), "L    ");
  WriteText(f.screen, "\nMNOPQR");
  EXPECT_EQ(f.Text(11, 3, 5), "L    ");
  EXPECT_EQ(f.Text(11, 4, 5), "MNOPQ");
  EXPECT_EQ(f.Text(11, 5, 5), "R    ");
  EXPECT_EQ(AttrAt(f.screen, 15, 5), 0x1E);  // the row scrolled in is blank in the text attribute
  EXPECT_EQ(WhereX(f.screen), 2);
  EXPECT_EQ(WhereY(f.screen), 3);

  // The frame and everything around the window stay as they were.
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      if (x < 11 || x > 15 || y < 3 || y > 5) {
        EXPECT_EQ(f.screen.Cells[y - 1][x - 1], outside[y - 1][x - 1]) << x << "," << y;
      }
}

TEST(WriteText, CarriageReturnAloneGoesBackWithoutANewLine) {
  ScreenFixture f;
  GotoXY(f.screen, 1, 3);
  WriteText(f.screen, "hello\rJ");
  EXPECT_EQ(f.Text(1, 3, 10), "Jello     ");
  EXPECT_EQ(WhereY(f.screen), 3);
}

TEST(WriteText, BottomRightCellOfTheScreenScrollsAtOnce) {
  ScreenFixture f;
  WriteText(f.screen, "top");
  GotoXY(f.screen, 75, 25);
  WriteText(f.screen, "ABCDE");
  EXPECT_EQ(f.Text(1, 1, 3), "top");
  // As on the DOS console: the character in column 80 of row 25 takes the
  // cursor to the next row, and that scrolls the whole screen.
  WriteText(f.screen, "F");
  EXPECT_EQ(f.Text(75, 24, 6), "ABCDEF");
  EXPECT_EQ(f.Text(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(f.Text(1, 1, 3), "   ");
  EXPECT_EQ(WhereX(f.screen), 1);
  EXPECT_EQ(WhereY(f.screen), 25);
  WriteText(f.screen, "G");
  EXPECT_EQ(f.Text(1, 25, 2), "G ");
}

TEST(WriteText, LineOfExactlyTheWindowWidthThenLineBreakLeavesAnEmptyRow) {
  ScreenFixture f;
  WriteLine(f.screen, std::string(kColumns, 'x'));
  WriteText(f.screen, "y");
  EXPECT_EQ(f.Text(1, 2, 80), std::string(80, ' '));
  EXPECT_EQ(f.Text(1, 3, 1), "y");
}

TEST(ClearWindow, FillCharacterIsUsedForOneClearOnly) {
  ScreenFixture f;
  SetTextAttr(f.screen, 0x1F);
  SetFillCharOnce(f.screen, 0xB1);
  GotoXY(f.screen, 10, 10);
  ClearWindow(f.screen);
  EXPECT_EQ(CharAt(f.screen, 1, 1), 0xB1);
  EXPECT_EQ(CharAt(f.screen, 80, 25), 0xB1);
  EXPECT_EQ(AttrAt(f.screen, 80, 25), 0x1F);
  EXPECT_EQ(WhereX(f.screen), 1);
  EXPECT_EQ(WhereY(f.screen), 1);
  ClearWindow(f.screen);
  EXPECT_EQ(CharAt(f.screen, 40, 12), ' ');
}

TEST(ClearToEndOfRow, StopsAtTheWindowEdgeAndKeepsTheCursor) {
  ScreenFixture f;
  FillPattern(f.screen);
  Window* window = NewWindow(f.screen, {10, 5, 30, 10},
                             {.Attr = 0x4E, .FrameAttr = 0x4E, .HeaderAttr = 0x4E, .Frame = false, .Clear = false}, "");
  ASSERT_TRUE(ShowWindow(f.screen, window));
  const uint8_t after = CharAt(f.screen, 31, 6);
  GotoXY(f.screen, 5, 2);
  ClearToEndOfRow(f.screen);
  EXPECT_EQ(f.Text(14, 6, 17), std::string(17, ' '));
  EXPECT_NE(CharAt(f.screen, 13, 6), ' ');
  EXPECT_EQ(CharAt(f.screen, 31, 6), after);
  EXPECT_EQ(AttrAt(f.screen, 20, 6), 0x4E);
  EXPECT_EQ(WhereX(f.screen), 5);
  // A position outside the window is ignored.
  GotoXY(f.screen, 22, 1);
  EXPECT_EQ(WhereX(f.screen), 5);
  EXPECT_EQ(WhereY(f.screen), 2);
}

TEST(Window, ShowDrawsFrameHeaderInsideAndRemoveRestoresEverything) {
  ScreenFixture f;
  FillPattern(f.screen);
  SetTextAttr(f.screen, 0x1F);
  GotoXY(f.screen, 7, 3);
  HideCursor(f.screen);
  const CellBuffer before = f.screen.Cells;

  Window* window =
      NewWindow(f.screen, {22, 9, 58, 15}, {.Attr = 0x4E, .FrameAttr = 0x4F, .HeaderAttr = 0x2F}, " Status ");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ShowWindow(f.screen, window));

  EXPECT_EQ(CharAt(f.screen, 22, 9), 0xD5);
  EXPECT_EQ(CharAt(f.screen, 58, 9), 0xB8);
  EXPECT_EQ(CharAt(f.screen, 58, 15), 0xBE);
  EXPECT_EQ(CharAt(f.screen, 22, 15), 0xD4);
  EXPECT_EQ(CharAt(f.screen, 23, 15), 0xCD);
  EXPECT_EQ(CharAt(f.screen, 22, 12), 0xB3);
  EXPECT_EQ(CharAt(f.screen, 58, 12), 0xB3);
  EXPECT_EQ(AttrAt(f.screen, 22, 12), 0x4F);
  // Width 37, header of 8: from column 22 + 29 div 2 = 36.
  EXPECT_EQ(f.Text(35, 9, 10), "\xCD Status \xCD");
  EXPECT_EQ(AttrAt(f.screen, 36, 9), 0x2F);
  EXPECT_EQ(AttrAt(f.screen, 35, 9), 0x4F);
  EXPECT_EQ(f.Text(23, 10, 35), std::string(35, ' '));
  EXPECT_EQ(AttrAt(f.screen, 57, 14), 0x4E);
  EXPECT_EQ(f.screen.Wx1, 23);
  EXPECT_EQ(f.screen.Wy1, 10);
  EXPECT_EQ(f.screen.Wx2, 57);
  EXPECT_EQ(f.screen.Wy2, 14);
  EXPECT_EQ(f.screen.TextAttr, 0x4E);
  EXPECT_EQ(f.screen.CursorX, 23);
  EXPECT_EQ(f.screen.CursorY, 10);
  // No shadows unless turned on.
  EXPECT_EQ(f.screen.Cells[9][58], before[9][58]);

  // A second window over the first, removed in turn.
  WriteText(f.screen, "text in the first");
  const CellBuffer withText = f.screen.Cells;
  Window* second = NewWindow(f.screen, {30, 5, 70, 20}, kPlainStyle, "");
  ASSERT_TRUE(ShowWindow(f.screen, second));
  RemoveTopWindow(f.screen);
  EXPECT_EQ(f.screen.Cells, withText);
  EXPECT_EQ(WhereX(f.screen), 18);
  EXPECT_EQ(f.screen.TextAttr, 0x4E);
  FreeWindow(f.screen, second);

  RemoveTopWindow(f.screen);
  EXPECT_EQ(f.screen.Cells, before);
  EXPECT_EQ(f.screen.TextAttr, 0x1F);
  EXPECT_EQ(f.screen.CursorX, 7);
  EXPECT_EQ(f.screen.CursorY, 3);
  EXPECT_FALSE(f.screen.CursorVisible);
  EXPECT_EQ(f.screen.Wx1, 1);
  EXPECT_EQ(f.screen.Wx2, kColumns);
  EXPECT_EQ(f.screen.Wy2, kRows);
  FreeWindow(f.screen, window);
  EXPECT_EQ(f.pool.Free(), dos::kPoolBudget);
}

TEST(Window, HeaderLongerThanTheWindowIsCutToWidthMinusTwo) {
  ScreenFixture f;
  Window* window =
      NewWindow(f.screen, {1, 1, 10, 4}, {.Attr = 0x07, .FrameAttr = 0x07, .HeaderAttr = 0x70}, "ABCDEFGHIJKL");
  ASSERT_TRUE(ShowWindow(f.screen, window));
  EXPECT_EQ(f.Text(1, 1, 10), "\xD5" "ABCDEFGH" "\xB8");
  EXPECT_EQ(AttrAt(f.screen, 2, 1), 0x70);
}

TEST(Window, ShadowDarkensTwoColumnsAndOneRowWhenTheWindowFits) {
  ScreenFixture f;
  FillPattern(f.screen);
  const CellBuffer before = f.screen.Cells;
  SetShadows(f.screen, true);
  Window* window = NewWindow(f.screen, {22, 9, 58, 15}, kListStyle, "");
  ASSERT_TRUE(ShowWindow(f.screen, window));
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 59; x <= 60; ++x) {
      const bool shadowed = y >= 10 && y <= 16;
      EXPECT_EQ(AttrAt(f.screen, x, y) == 0x07, shadowed) << x << "," << y;
      EXPECT_EQ(CharAt(f.screen, x, y), before[y - 1][x - 1].Ch);
    }
  }
  for (int x = 1; x <= kColumns; ++x) {
    const bool shadowed = x >= 24 && x <= 60;
    EXPECT_EQ(AttrAt(f.screen, x, 16) == 0x07, shadowed) << x;
    EXPECT_EQ(CharAt(f.screen, x, 16), before[15][x - 1].Ch);
  }
  RemoveTopWindow(f.screen);
  EXPECT_EQ(f.screen.Cells, before);

  // Too wide or too low for its shadow: none is drawn.
  struct {
    int x1, y1, x2, y2;
  } const noShadow[] = {{60, 3, 79, 10}, {10, 20, 40, 25}};
  for (const auto& c : noShadow) {
    Window* w = NewWindow(f.screen, {c.x1, c.y1, c.x2, c.y2}, kPlainStyle, "");
    ASSERT_TRUE(ShowWindow(f.screen, w));
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x)
        if (x < c.x1 || x > c.x2 || y < c.y1 || y > c.y2) {
          ASSERT_EQ(f.screen.Cells[y - 1][x - 1], before[y - 1][x - 1]);
        }
    RemoveTopWindow(f.screen);
    FreeWindow(f.screen, w);
  }
  FreeWindow(f.screen, window);
}

TEST(Window, ExplodingGrowsAndShrinksInStepsToTheSameResult) {
  ScreenFixture plain;
  ScreenFixture exploding;
  FillPattern(plain.screen);
  FillPattern(exploding.screen);
  const CellBuffer before = exploding.screen.Cells;

  Window* still = NewWindow(plain.screen, {22, 9, 58, 15}, kListStyle, " Status ");
  ASSERT_TRUE(ShowWindow(plain.screen, still));
  Window* window = StatusWindow(exploding.screen, {22, 9, 58, 15}, kStatusStyle, " Status ");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(plain.backend.Delays, 0);
  const int growSteps = exploding.backend.Delays;
  EXPECT_GT(growSteps, 3);
  EXPECT_GE(exploding.backend.ForcedPresents, growSteps);
  EXPECT_EQ(exploding.screen.Cells, plain.screen.Cells);

  CloseStatusWindow(exploding.screen, window);
  EXPECT_EQ(exploding.backend.Delays, 2 * growSteps);
  EXPECT_EQ(exploding.screen.Cells, before);
  EXPECT_EQ(exploding.pool.Free(), dos::kPoolBudget);
}

TEST(Window, LackOfMemoryGivesNoWindowAndKeepsNothing) {
  // The first, the second or every allocation fails.
  for (int failAt : {1, 2}) {
    ScreenFixture f;
    int calls = 0;
    f.pool.Fault = [&](std::size_t) { return ++calls == failAt; };
    EXPECT_EQ(NewWindow(f.screen, {1, 2, 80, 24}, kListStyle, ""), nullptr) << failAt;
    EXPECT_EQ(f.pool.Free(), dos::kPoolBudget);
  }
  ScreenFixture f;
  f.pool.Fault = [](std::size_t) { return true; };
  const CellBuffer before = f.screen.Cells;
  EXPECT_EQ(StatusWindow(f.screen, {22, 9, 58, 15}, kStatusStyle, " x "), nullptr);
  EXPECT_EQ(f.screen.Cells, before);
  EXPECT_TRUE(f.screen.Stack.empty());

  // A window's memory counts against the pool until it is freed.
  ScreenFixture g;
  Window* window = NewWindow(g.screen, {1, 2, 80, 24}, kListStyle, "");
  ASSERT_NE(window, nullptr);
  EXPECT_LE(g.pool.Free(), dos::kPoolBudget - 80u * 24u * sizeof(Cell));
  FreeWindow(g.screen, window);
  EXPECT_EQ(g.pool.Free(), dos::kPoolBudget);
}

TEST(WriteCentred, StartsFromTheMiddleOfTheInsideWithoutClipping) {
  struct Case {
    bool statusWindow;
    std::string text;
    int row;
    int startColumn;  // screen column of the first character
    int screenRow;
  };
  const Case cases[] = {
      {false, "Process is complete!", 3, 31, 3},  // 80 div 2 - 10 + 1
      {false, "abc", 1, 40, 1},
      {false, "ab", 25, 40, 25},
      {true, "Process is complete!", 2, 30, 11},  // inside 23..57
      {true, "Press any key...", 4, 32, 13},
      {true, "Press any key to continue..", 4, 27, 13},
      {true, std::string(40, 'w'), 2, 20, 11},  // runs over the frame
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    if (c.statusWindow) {
      ASSERT_NE(StatusWindow(f.screen, {22, 9, 58, 15}, kStatusStyle, ""), nullptr);
    }
    const int cursorX = f.screen.CursorX, cursorY = f.screen.CursorY;
    WriteCentred(f.screen, c.text, c.row, 0x4F);
    const std::string row = RowText(f.screen, c.screenRow);
    EXPECT_EQ(row.find(c.text.substr(0, 1)) + 1, static_cast<std::size_t>(c.startColumn)) << c.text;
    EXPECT_EQ(row.substr(c.startColumn - 1, c.text.size()), c.text);
    EXPECT_EQ(AttrAt(f.screen, c.startColumn, c.screenRow), 0x4F);
    EXPECT_EQ(f.screen.CursorX, cursorX);
    EXPECT_EQ(f.screen.CursorY, cursorY);
  }
  // Longer than the screen: only the screen edge cuts it.
  ScreenFixture f;
  std::string wide;
  for (int k = 0; k < 100; ++k) wide.push_back(static_cast<char>('0' + k % 10));
  WriteCentred(f.screen, wide, 5, 0x07);
  EXPECT_EQ(RowText(f.screen, 5), wide.substr(10, 80));  // from column 40 - 50 + 1 = -9
  EXPECT_EQ(RowText(f.screen, 6), std::string(80, ' '));
}

TEST(AskYesNo, WritesPromptAndAcceptsOnlyYNOrEnter) {
  struct Case {
    std::deque<int> keys;
    char defaultAnswer;
    bool answer;
    int keysRead;
  };
  const Case cases[] = {
      {{'x', kKeyEsc, 'y'}, 'N', true, 3}, {{'Y'}, 'N', true, 1},          {{'n'}, 'N', false, 1},
      {{'N'}, 'Y', false, 1},              {{kKeyEnter}, 'N', false, 1},   {{kKeyEnter}, 'Y', true, 1},
      {{' ', 'q', kKeyEnter}, 'N', false, 3},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    ASSERT_NE(StatusWindow(f.screen, {22, 9, 58, 15}, kQuestionStyle, " Exit Request "), nullptr);
    HideCursor(f.screen);
    f.backend.Keys = c.keys;
    EXPECT_EQ(AskYesNo(f.screen, "    Abort program (Y/N)", 4, 2, 0x4E, c.defaultAnswer), c.answer);
    EXPECT_EQ(f.backend.KeysRead, c.keysRead);
    const std::string prompt = std::string("    Abort program (Y/N) [") + c.defaultAnswer + "] ";
    EXPECT_EQ(f.Text(24, 13, static_cast<int>(prompt.size())), prompt);
    EXPECT_EQ(AttrAt(f.screen, 24, 13), 0x4E);
    EXPECT_TRUE(f.backend.ShownCursorVisible);
    EXPECT_EQ(f.backend.ShownCursorX, 24 + static_cast<int>(prompt.size()));
    EXPECT_EQ(f.backend.ShownCursorY, 13);
  }
}

TEST(AskYesNo, HangUpEndsTheProgram) {
  ScreenFixture f;
  f.backend.Keys = {'x'};
  try {
    AskYesNo(f.screen, "Sure", 1, 1, 0x07, 'N');
    FAIL() << "no end";
  } catch (const dos::ProgramEnd& end) {
    EXPECT_EQ(end.Code, 1);
  }
}

TEST(Input, ReadKeyShowsTheScreenFirstAndWaitKeyTakesAnyKey) {
  ScreenFixture f;
  f.backend.Keys = {kKeyF10, 'a'};
  WriteText(f.screen, "shown");
  EXPECT_EQ(ReadKey(f.screen), kKeyF10);
  EXPECT_EQ(f.backend.ForcedPresents, 1);
  EXPECT_EQ(f.backend.Shown[0][0].Ch, 's');
  WaitKey(f.screen);
  EXPECT_TRUE(f.backend.Keys.empty());
  WaitKey(f.screen);  // the hang-up key ends the wait as well
  EXPECT_EQ(f.backend.KeysRead, 3);
}

TEST(ShowMemory, WritesFreePoolKilobytesAtColumn66Row24WithoutWrapping) {
  struct Case {
    std::size_t budget;
    std::string expected;
  };
  const Case cases[] = {
      {1000 * 1024 + 1023, " Memory: 1000k "},
      {2048 * 1024, " Memory: 2048k "},
      {5 * 1024, " Memory: 5k "},
      {99999 * 1024, " Memory: 99999k"},  // cut at the screen edge
  };
  for (const Case& c : cases) {
    dos::Dos dos;
    dos::MemoryPool pool(c.budget);
    HeadlessBackend backend;
    Screen s;
    InitScreen(s, backend, pool);
    SetTextAttr(s, 0x1F);
    GotoXY(s, 3, 7);
    ShowMemory(s);
    EXPECT_EQ(RowText(s, 24).substr(65, c.expected.size()), c.expected);
    EXPECT_EQ(AttrAt(s, 66, 24), 0x1F);
    EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
    EXPECT_EQ(WhereX(s), 3);
  }
}

TEST(FormatToday, IsMonthDayYearZeroFilled) {
  ScreenFixture f;
  const dos::Date today = dos::Today();
  const std::string text = FormatToday(today);
  ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d\d/\d\d/\d\d\d\d)"))) << text;
  EXPECT_EQ(std::stoi(text.substr(0, 2)), today.Month);
  EXPECT_EQ(std::stoi(text.substr(3, 2)), today.Day);
  EXPECT_EQ(std::stoi(text.substr(6)), today.Year);
}

TEST(Refresh, WritesAreOfferedToTheBackendUnforcedAndKeyWaitsForced) {
  ScreenFixture f;
  WriteText(f.screen, "progress 1");
  WriteCentred(f.screen, "progress 2", 3, 0x1F);
  EXPECT_EQ(f.backend.Presents, 2);
  EXPECT_EQ(f.backend.ForcedPresents, 0);
  EXPECT_EQ(f.backend.Shown[2][35].Ch, 'p');
  f.backend.Keys = {'k'};
  WaitKey(f.screen);
  EXPECT_EQ(f.backend.ForcedPresents, 1);
}

TEST(Window, ScreenGivesBackWindowsStillShownWhenItEnds) {
  dos::Dos dos;
  dos::MemoryPool pool;
  HeadlessBackend backend;
  {
    Screen s;
    InitScreen(s, backend, pool);
    ASSERT_NE(StatusWindow(s, {22, 9, 58, 15}, kStatusStyle, " a "), nullptr);
    ASSERT_NE(StatusWindow(s, {11, 9, 69, 15}, kErrorStyle, " b "), nullptr);
    EXPECT_LT(pool.Free(), dos::kPoolBudget);
  }
  EXPECT_EQ(pool.Free(), dos::kPoolBudget);
}
