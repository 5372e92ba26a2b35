#include "config/read_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/host/memory_pool.h"
#include "dos/run_time_error.h"
#include "screen/windows.h"
#include "support/files.h"
#include "support/left_windows.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace {

using support::CellAt;
using support::CentredColumn;
using support::RowText;
using support::WriteFile;

struct ExpectedWindow {
  int x1, x2;  // rows are always 9 to 15
  std::string message;
};

class ReadConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen(screen, backend, pool);
    backend.screen = &screen;
    programDirectory = directory.path + "/";
  }
  void TearDown() override { support::CloseLeftWindows(screen); }

  void WriteConfiguration(const std::string& text) { WriteFile(directory / "DORVANE.CFG", text); }
  void MakeFile(const std::string& relative) { WriteFile(directory / relative, "x"); }

  bool Read() {
    return config::ReadConfigurationFile(screen, dos, programDirectory + config::kConfigName, settings,
                                         deletionsAllowed);
  }

  // Runs ReadConfiguration with a key for every window and checks the
  // windows it showed, in order.
  void ExpectWindows(const std::vector<ExpectedWindow>& expected) {
    for (std::size_t i = 0; i < expected.size() + 2; ++i) backend.keys.push_back('x');
    EXPECT_EQ(Read(), expected.empty());
    ASSERT_EQ(backend.snapshots.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const screen::CellBuffer& cells = backend.snapshots[i];
      const ExpectedWindow& window = expected[i];
      SCOPED_TRACE(window.message);
      EXPECT_EQ(CellAt(cells, window.x1, 9).Ch, 0xD5);
      EXPECT_EQ(CellAt(cells, window.x1, 9).Attr, 0x4E);
      EXPECT_EQ(CellAt(cells, window.x2, 15).Ch, 0xBE);
      const int headerColumn = window.x1 + (window.x2 - window.x1 + 1 - 8) / 2;
      EXPECT_EQ(RowText(cells, 9, headerColumn, 8), " Error! ");
      EXPECT_EQ(CellAt(cells, headerColumn + 1, 9).Attr, 0x4F);
      const int column = CentredColumn(window.x1, window.x2, window.message.size());
      EXPECT_EQ(RowText(cells, 11, column, static_cast<int>(window.message.size())), window.message);
      EXPECT_EQ(CellAt(cells, column, 11).Attr, 0x4E);
      const std::string press = "Press any key to continue..";
      const int pressColumn = CentredColumn(window.x1, window.x2, press.size());
      EXPECT_EQ(RowText(cells, 13, pressColumn, static_cast<int>(press.size())), press);
      EXPECT_EQ(CellAt(cells, pressColumn, 13).Attr, 0x4F);
    }
    EXPECT_TRUE(screen.Stack.empty());
  }

  support::TempDir directory;
  support::CurrentDirectoryGuard inDirectory{directory.path};
  support::ScriptedBackend backend;
  dos::Dos dos;
  dos::MemoryPool pool;
  screen::Screen screen;
  std::string programDirectory;
  config::Settings settings;
  bool deletionsAllowed = false;
};

TEST_F(ReadConfigurationTest, MissingFileWritesErrorAndEndsWithCodeOne) {
  try {
    Read();
    FAIL() << "ReadConfiguration returned";
  } catch (const dos::ProgramEnd& end) {
    EXPECT_EQ(end.Code, 1);
  }
  const screen::CellBuffer& cells = screen.Cells;
  EXPECT_EQ(RowText(cells, 10, 22 + (37 - 8) / 2, 8), " Status ");
  EXPECT_EQ(RowText(cells, 11, 23, 10), "Error!!!!!");
  EXPECT_EQ(CellAt(cells, 23, 11).Attr, 0x1F);
  EXPECT_EQ(screen.CursorY, 12);
  EXPECT_EQ(screen.CursorX, 23);
  const std::string reading = "Reading configuration file.";
  EXPECT_EQ(RowText(cells, 12, CentredColumn(22, 58, reading.size()), static_cast<int>(reading.size())), reading);
}

TEST_F(ReadConfigurationTest, UsableConfigurationShowsNoWindowAndRestoresScreen) {
  const screen::CellBuffer before = screen.Cells;
  MakeFile("WC/MAKEWILD.DAT");
  MakeFile("MAIL/WM.CFG");
  MakeFile("MAIL/AREAS.BBS");
  WriteConfiguration("; Dorvane\r\nwildcat wc\r\nWILDMAIL mail\r\nAREAS\r\nLOG\r\n");
  EXPECT_TRUE(Read());
  EXPECT_TRUE(deletionsAllowed);
  EXPECT_TRUE(settings.WILDCAT);
  EXPECT_EQ(settings.WildcatDir, "WC\\");
  EXPECT_EQ(settings.MailerDir, "MAIL\\");
  EXPECT_TRUE(settings.LogActions);
  EXPECT_TRUE(backend.snapshots.empty());
  EXPECT_TRUE(screen.Cells == before);
  EXPECT_TRUE(screen.Stack.empty());
}

TEST_F(ReadConfigurationTest, ReadingStartsFromEmptySettings) {
  MakeFile("MAKEWILD.DAT");
  settings.AREAS = true;
  settings.GoMailDir = "OLD\\";
  WriteConfiguration("WILDCAT\n");  // no value: makewild.dat in the current directory
  EXPECT_TRUE(Read());
  EXPECT_FALSE(settings.AREAS);
  EXPECT_EQ(settings.GoMailDir, "");
  EXPECT_EQ(settings.WildcatDir, "");
}

TEST_F(ReadConfigurationTest, DriveLineMapsTheBoard) {
  MakeFile("board/WC/MAKEWILD.DAT");
  WriteConfiguration("DRIVE C: " + (directory / "board") + "\nWILDCAT C:\\WC\n");
  EXPECT_TRUE(Read());
  EXPECT_EQ(dos.Drives.at('C'), directory / "board");
}

TEST_F(ReadConfigurationTest, EveryFailingCheckInOrder) {
  WriteConfiguration("AREAS\nAREASFILE list.lst\nWILDMAIL mail\nTNET\nTNETFILE tnet.lst\n");
  ExpectWindows({
      {22, 58, "WildCat! Directory NOT Provided!"},
      {22, 58, "Check your AREAS.BBS options!"},
      {22, 58, "Mailer Directory INVALID!"},
      {17, 63, "MAIL\\AREAS.BBS NOT FOUND!"},
      {17, 63, "LIST.LST NOT FOUND!"},
      {22, 58, "Check your TNET options!"},
      {17, 63, "TNET.CFG NOT FOUND!"},
      {17, 63, "TNET.LST NOT FOUND!"},
  });
}

TEST_F(ReadConfigurationTest, InvalidBoardAndUnknownMailer) {
  WriteConfiguration("WILDCAT wc\nAREAS\n");
  ExpectWindows({{22, 58, "WildCat! Directory INVALID!"}, {22, 58, "Mailer Directory UNKNOWN!"}});
}

TEST_F(ReadConfigurationTest, GoMailFilesAreLookedForInGoMailDir) {
  MakeFile("MAKEWILD.DAT");
  WriteConfiguration("WILDCAT\nGOMAIL go\nAREAS\n");
  ExpectWindows({{22, 58, "Mailer Directory INVALID!"}, {17, 63, "GO\\AREAS.BBS NOT FOUND!"}});
}

TEST_F(ReadConfigurationTest, WildMail3AloneLooksForNoAreasFile) {
  MakeFile("WC/MAKEWILD.DAT");
  WriteConfiguration("WILDCAT wc\nWILDMAIL3 mail\nAREAS\n");
  ExpectWindows({});
}

TEST_F(ReadConfigurationTest, ListFileEntriesEachGetAWindow) {
  MakeFile("WC/MAKEWILD.DAT");
  MakeFile("MAIL/WM.CFG");
  MakeFile("areas/ONE.BBS");
  MakeFile("tnet/Exists.cfg");
  MakeFile("WC/TNET.CFG");
  WriteFile(directory / "areas.lst",
            "  areas/one.bbs  \r\n\r\n; a comment\r\nmissing1.bbs\r\n\tsub/missing2\r\n   \r\nmissing3\r\n");
  WriteFile(directory / "TNET.LST", "tnet/exists.cfg\n   \ntnet/gone.cfg\n");
  WriteConfiguration("WILDCAT wc\nWILDMAIL mail\nAREASFILE areas.lst\nTNETFILE tnet.lst\n");
  ExpectWindows({
      {17, 63, "MISSING1.BBS NOT FOUND!"},
      {17, 63, "SUB/MISSING2 NOT FOUND!"},
      {17, 63, "MISSING3 NOT FOUND!"},
      {17, 63, "TNET/GONE.CFG NOT FOUND!"},
  });
}

// A line whose first word is no keyword fails the configuration: after
// the twelve checks, one window each, in file order, with its line number.
TEST_F(ReadConfigurationTest, UnknownKeywordsAfterTheChecksInFileOrder) {
  MakeFile("WC/MAKEWILD.DAT");
  MakeFile("WC/TNET.CFG");
  WriteConfiguration(
      "; misspelt keywords\r\n"              // 1
      "WILDCAT wc\r\n"                       // 2
      "tnett\r\n"                            // 3
      "\r\n"                                 // 4
      "   ; WILDCATS is only a comment\r\n"  // 5
      "WILDCAT\twc\r\n"                      // 6: a tab joins keyword and value
      "AREAS;SORT\r\n"                       // 7
      "  Log;comment\r\n"                    // 8
      "DRIVE Q: /nowhere\r\n"                // 9
      "Wild-Cat c:\\wc\r\n");                // 10
  ExpectWindows({
      {22, 58, "Mailer Directory UNKNOWN!"},
      {17, 63, "Unknown keyword TNETT in line 3!"},
      {17, 63, "Unknown keyword WILDCAT\tWC in line 6!"},
      {17, 63, "Unknown keyword WILD-CAT in line 10!"},
  });
  // Known lines still took effect.
  EXPECT_TRUE(settings.AREAS);
  EXPECT_TRUE(settings.LogActions);
  EXPECT_FALSE(settings.TNET);
}

TEST_F(ReadConfigurationTest, LongMessageRunsPastTheWindowEdge) {
  MakeFile("MAKEWILD.DAT");
  const std::string dir = "D:\\" + std::string(50, 'Q') + "\\";
  WriteConfiguration("WILDCAT\nWILDMAIL3 " + dir + "\nAREASFILE " + dir + "L\n");
  ExpectWindows({{17, 63, dir + "L NOT FOUND!"}});
}

TEST_F(ReadConfigurationTest, ErrorWindowsThatCannotOpenStillFail) {
  // Find out how many allocations the status window takes, then refuse
  // every one after those.
  int calls = 0;
  pool.Fault = [&calls](std::size_t) {
    ++calls;
    return false;
  };
  screen::Window* probe = screen::StatusWindow(screen, screen::kReadingBox, screen::kStatusStyle, " Status ");
  ASSERT_NE(probe, nullptr);
  screen::CloseStatusWindow(screen, probe);
  const int allowed = calls;
  calls = 0;
  pool.Fault = [&calls, allowed](std::size_t) { return ++calls > allowed; };

  WriteConfiguration("AREAS\nTNET\n");
  EXPECT_FALSE(Read());
  EXPECT_TRUE(backend.snapshots.empty());
  EXPECT_TRUE(screen.Stack.empty());
}

TEST_F(ReadConfigurationTest, NoStatusWindowAnswersFalse) {
  pool.Fault = [](std::size_t) { return true; };
  EXPECT_FALSE(Read());  // even without a DORVANE.CFG: nothing is read
  EXPECT_TRUE(backend.snapshots.empty());
}

}  // namespace
