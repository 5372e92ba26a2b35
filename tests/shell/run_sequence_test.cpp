// The whole run on the scripted backend against boards from the builder:
// every way the run can end, with its exit code and what it leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "board_builder/board_builder.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using screen::AltKey;
using shelltest::AnySnapshotContains;
using shelltest::ScreenContains;
using support::ReadFile;
using support::RowText;
using support::WriteFile;

class RunSequenceTest : public shelltest::ShellTest {
 protected:
  void MakeBoard(int conferences = 10, bool log = false) {
    builder::BoardOptions options;
    options.Conferences = conferences;
    options.Log = log;
    builder::BuildBoard(directory.string(), options);
  }
  fs::path Board(const char* name) const { return directory / "WC" / name; }

  // The closing: the line on the first row of a screen cleared in the
  // attribute of the start, normal cursor.
  void ExpectClosing() const {
    EXPECT_EQ(RowText(Cells(), 1), "Thanks for using Dorvane v3.06!" + std::string(49, ' '));
    for (int y = 2; y <= screen::kRows; ++y) EXPECT_EQ(RowText(Cells(), y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(support::CellAt(Cells(), 80, 25).Attr, backend.startAttribute);
    EXPECT_TRUE(state->Screen.CursorVisible);
  }
};

TEST_F(RunSequenceTest, MissingConfigurationFileEndsWithErrorTextAndCodeOne) {
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  // At the start of the status window's first row, in its attribute; the
  // screen is left as it stood.
  EXPECT_EQ(RowText(Cells(), 11, 23, 10), "Error!!!!!");
  EXPECT_EQ(support::CellAt(Cells(), 23, 11).Attr, 0x1F);
  EXPECT_EQ(RowText(Cells(), 1, 1, 14), " Dorvane v3.06");
  EXPECT_FALSE(ScreenContains(Cells(), "Thanks for using"));
}

TEST_F(RunSequenceTest, FailingConfigurationShowsItsChecksThenTheClosingWithCodeOne) {
  WriteFile(directory / "DORVANE.CFG", "; nothing set\r\n");
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  EXPECT_TRUE(AnySnapshotContains(backend, "WildCat! Directory NOT Provided!"));
  ExpectClosing();
}

TEST_F(RunSequenceTest, EndingsWithoutProcessingWriteNothing) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    int exitCode;
  };
  const Case cases[] = {
      {"Esc without edits", {screen::kKeyEsc}, 0},
      {"F10 without edits", {screen::kKeyF10}, 0},
      {"edit, Esc, confirmed", {screen::kKeySpace, screen::kKeyEsc, 'y'}, 0},
      {"terminal gone in the editor", {screen::kKeySpace}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewState();
    backend.snapshots.clear();
    MakeBoard(6);
    const std::string before = ReadFile(Board("CONFDESC.DAT"));
    backend.keys = c.keys;
    EXPECT_EQ(shell::RunDorvane(*state), c.exitCode);
    EXPECT_TRUE(AnySnapshotContains(backend, "(  )  0. "));
    EXPECT_FALSE(AnySnapshotContains(backend, "Process is complete!"));
    EXPECT_FALSE(fs::exists(Board("CONFDESC.DVN")));
    EXPECT_EQ(ReadFile(Board("CONFDESC.DAT")), before);
    if (c.exitCode == 0) ExpectClosing();
    fs::remove_all(directory / "WC");
  }
}

TEST_F(RunSequenceTest, EditAndProcessReachesCompletionThenTheClosing) {
  MakeBoard(10, true);
  const std::string before = ReadFile(Board("CONFDESC.DAT"));
  backend.keys = {screen::kKeySpace, screen::kKeyRight, screen::kKeyRight, AltKey('I'), AltKey('D'),
                  AltKey('C'),       screen::kKeyF10,   ' '};
  EXPECT_EQ(shell::RunDorvane(*state), 0);
  EXPECT_TRUE(backend.keys.empty());
  ASSERT_FALSE(backend.snapshots.empty());
  // The last key wait is the completion window's, over the main screen.
  const screen::CellBuffer& last = backend.snapshots.back();
  EXPECT_TRUE(ScreenContains(last, "Process is complete!"));
  EXPECT_TRUE(ScreenContains(last, "Press any key..."));
  EXPECT_EQ(RowText(last, 1, 1, 14), " Dorvane v3.06");
  ExpectClosing();

  EXPECT_EQ(ReadFile(Board("CONFDESC.DVN")), before);
  EXPECT_EQ(ReadFile(Board("CONFDESC.DAT")).size(), 9 * conferences::confdesc::kRecordSize);
  EXPECT_TRUE(fs::exists(directory / "DORVANE.LOG"));
  EXPECT_FALSE(state->Processing);
}

TEST_F(RunSequenceTest, FatalErrorOfAStepIsReportedWithCodeOne) {
  MakeBoard(5);
  fs::remove(Board("CONFDESC.DAT"));
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), 1);

  const std::string errorFile = ReadFile(directory / "Dorvane.err");
  EXPECT_NE(errorFile.find("  Error opening: "), std::string::npos) << errorFile;
  EXPECT_NE(shelltest::UpperCopy(errorFile).find("CONFDESC.DAT\r\n"), std::string::npos) << errorFile;
  ASSERT_EQ(backend.snapshots.size(), 1u);
  EXPECT_TRUE(ScreenContains(backend.snapshots[0], " Error! "));
  EXPECT_TRUE(ScreenContains(Cells(), "See DORVANE.ERR for error message!"));
  EXPECT_FALSE(ScreenContains(Cells(), "Thanks for using"));
  EXPECT_TRUE(state->Screen.CursorVisible);
}

TEST_F(RunSequenceTest, RunTimeErrorShowsTheNoticeAndEndsWithItsNumber) {
  MakeBoard(5);
  state->Dos.Fault = [](dos::IoCall call, const std::string& path) {
    return call == dos::IoCall::kRead && path.find("CONFDESC") != std::string::npos ? EIO : 0;
  };
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kReadError);
  // The loading window was open: the notice stands inside it, wrapped at
  // its 35 columns and scrolled.
  EXPECT_EQ(RowText(Cells(), 11, 23, 35), " Press any key when finished.....  ");
  EXPECT_EQ(RowText(Cells(), 12, 23, 35), std::string(35, ' '));
  EXPECT_EQ(support::CellAt(Cells(), 23, 11).Attr, 0x0E);
  EXPECT_EQ(support::CellAt(Cells(), 24, 12).Attr, 0x0E);
  EXPECT_EQ(support::CellAt(Cells(), 21, 11).Ch, 0xB1);
  EXPECT_EQ(backend.discards, 1);
  EXPECT_TRUE(backend.keys.empty());
}

TEST_F(RunSequenceTest, FailuresFromOutsideTheDosLayerShowANoticeAndEndNonzero) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    int exitCode;
  };
  const Case cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, dos::kHeapOverflow},
      {"any other exception", [] { throw std::runtime_error("unexpected"); }, 217},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewState();
    MakeBoard(5);
    // Thrown from inside the loading step, through the DOS layer's seam.
    state->Dos.Fault = [&c](dos::IoCall call, const std::string& path) {
      if (call == dos::IoCall::kOpen && path.find("CONFDESC") != std::string::npos) c.raise();
      return 0;
    };
    backend.keys = {' '};
    EXPECT_EQ(shell::RunDorvane(*state), c.exitCode);
    // The notice went into the loading window, whose three rows keep only
    // its end.
    EXPECT_TRUE(ScreenContains(Cells(), " Press any key when finished....."));
    EXPECT_EQ(backend.discards, 1);
    EXPECT_TRUE(backend.keys.empty());
    backend.discards = 0;
  }
}

TEST_F(RunSequenceTest, FatalErrorWhoseErrorFileCannotBeWrittenEndsAsARunTimeError) {
  MakeBoard(5);
  fs::remove(Board("CONFDESC.DAT"));
  fs::create_directory(directory / "Dorvane.err");
  backend.keys = {' '};
  EXPECT_EQ(shell::RunDorvane(*state), dos::kAccessDenied);
  EXPECT_TRUE(ScreenContains(Cells(), " Press any key when finished....."));
  EXPECT_EQ(backend.discards, 1);
  EXPECT_FALSE(ScreenContains(Cells(), "See DORVANE.ERR"));
}

TEST_F(RunSequenceTest, ListThatCannotBeRenumberedEndsBeforeTheEditor) {
  MakeBoard(5);
  // Record 2 claims the number of record 1: a duplicate.
  std::string confDesc = ReadFile(Board("CONFDESC.DAT"));
  confDesc[2 * conferences::confdesc::kRecordSize + conferences::confdesc::kNumber] = 1;
  confDesc[2 * conferences::confdesc::kRecordSize + conferences::confdesc::kNumber + 1] = 0;
  WriteFile(Board("CONFDESC.DAT"), confDesc);
  backend.keys = {' ', ' ', ' '};
  EXPECT_EQ(shell::RunDorvane(*state), 1);
  EXPECT_FALSE(AnySnapshotContains(backend, "(  )  0. "));
  EXPECT_EQ(ReadFile(Board("CONFDESC.DAT")), confDesc);
  ExpectClosing();
}

// The disk fills while the editor is open: F10 finds that the undo data no
// longer fit and asks, as it does when they never did.
TEST_F(RunSequenceTest, UndoRoomIsCheckedAgainAtF10) {
  MakeBoard();
  const support::FileTree before = support::ReadTree(directory / "WC");
  state->Dos.FreeBytes = int64_t{1} << 40;
  const int64_t userFile = static_cast<int64_t>(fs::file_size(Board("USERS/ALLUSERS.DAT")));
  backend.onKey = [this, userFile](int key) {
    if (key == screen::kKeyF10) state->Dos.FreeBytes = userFile * 2;
  };
  backend.keys = {AltKey('D'), screen::kKeyF10, 'n'};
  EXPECT_EQ(shell::RunDorvane(*state), 0);
  EXPECT_TRUE(AnySnapshotContains(backend, "undo data of this run: it cannot be undone"));
  EXPECT_EQ(support::ReadTree(directory / "WC"), before);
}

}  // namespace
