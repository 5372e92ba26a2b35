// The board's lock as a run takes it, and the places searched for other
// holders of the board's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "dos/host/board_lock.h"
#include "dos/dos.h"
#include "shell/board_in_use.h"
#include "support/files.h"
#include "support/holding_process.h"
#include "support/run_state_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using support::WriteFile;

// Taken twice in one run it holds; a second run on the board is refused
// after a key, and takes it once the first has ended.
TEST(TakeBoardLock, OncePerRunAndOneRunPerBoard) {
  support::TempDir dir;
  const std::string wildcat = dir / "WC";
  std::filesystem::create_directory(wildcat);
  auto run = std::make_unique<support::HeadlessRun>();
  run->state.Settings.WildcatDir = wildcat + "/";
  ASSERT_TRUE(shell::TakeBoardLock(run->state));
  ASSERT_TRUE(shell::TakeBoardLock(run->state));
  EXPECT_TRUE(run->state.BoardLock.Held());

  support::HeadlessRun second;
  second.state.Settings.WildcatDir = wildcat;
  second.backend.Keys = {' '};
  EXPECT_FALSE(shell::TakeBoardLock(second.state));
  EXPECT_EQ(second.backend.KeysRead, 1);
  EXPECT_FALSE(second.state.BoardLock.Held());

  run.reset();
  EXPECT_TRUE(shell::TakeBoardLock(second.state));
}

TEST(BoardPlaces, TheCurrentDirectoryStandsForTheBoardsOwnFilesInItOnly) {
  support::TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  config::Settings settings;
  settings.WildcatDir = "C:\\WC\\";
  settings.WILDMAIL = true;
  settings.MailerDir = "C:\\MAIL\\";
  // Conference 0 in a directory of its own, conference 1 in the current one.
  const std::vector<std::string> places = shell::BoardPlaces(dos, settings, "", "C:\\WC\\", {"C:\\WC\\MSGS\\", ""});
  EXPECT_EQ(places, (std::vector<std::string>{"C:\\WC\\", "ALLUSERS.DAT", "C:\\WC\\MSGS\\", "MSG001.DAT",
                                              "MSG001.DIA", "MSG001.IX", "MSG001.CRC", "origin.001", "C:\\MAIL\\"}));

  // Started from a directory that holds the user file and other files: a
  // process holding another file there is none of the board's business.
  const fs::path start = dir / "start";
  WriteFile(start / "ALLUSERS.DAT", "u");
  WriteFile(start / "notes.txt", "n");
  WriteFile(start / "sub" / "MSG001.DAT", "m");
  const support::CurrentDirectoryGuard guard(start);
  support::HoldingProcess other({(start / "notes.txt").string(), (start / "sub" / "MSG001.DAT").string()});
  ASSERT_TRUE(other.Running());
  EXPECT_TRUE(shell::ScanBoardPlaces(dos, places).Holders.empty());
  support::HoldingProcess board({(start / "ALLUSERS.DAT").string()});
  ASSERT_TRUE(board.Running());
  const dos::HolderScan scan = shell::ScanBoardPlaces(dos, places);
  ASSERT_EQ(scan.Holders.size(), 1u);
  EXPECT_EQ(scan.Holders[0].Pid, board.pid);
  EXPECT_EQ(shell::BoardFileName(places, scan.Holders[0]), "ALLUSERS.DAT");
}

// With the seam set the scan is the seam's: it is given the places' host
// paths, each resolved once and in order, and its answer stands although a
// process holds a board file open. Unset, that process is found.
TEST(BoardPlaces, TheHolderSeamStandsInForTheScanOfProc) {
  support::TempDir dir;
  const fs::path users = fs::path(dir.path) / "wc" / "users" / "ALLUSERS.DAT";
  WriteFile(users, "u");
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  const std::vector<std::string> places = {"C:\\WC\\", "C:\\WC\\USERS\\ALLUSERS.DAT", "C:\\NONE\\"};
  support::HoldingProcess holder({users.string()});
  ASSERT_TRUE(holder.Running());

  std::vector<std::vector<std::string>> asked;
  dos::HolderScan answer;
  answer.Holders.push_back({.Pid = 42, .Program = "seam", .HostPath = "x", .Place = 2, .Below = ""});
  answer.Unreadable = 3;
  dos.HolderScan = [&](const std::vector<std::string>& hostPlaces) {
    asked.push_back(hostPlaces);
    return answer;
  };
  const dos::HolderScan seamed = shell::ScanBoardPlaces(dos, places);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<std::string>{dir.path + "/wc/", dir.path + "/wc/users/ALLUSERS.DAT",
                                                dir.path + "/NONE/"}));
  ASSERT_EQ(seamed.Holders.size(), 1u);
  EXPECT_EQ(seamed.Holders[0].Pid, 42);
  EXPECT_EQ(seamed.Holders[0].Place, 2u);
  EXPECT_EQ(seamed.Unreadable, 3u);

  dos.HolderScan = nullptr;
  const dos::HolderScan scanned = shell::ScanBoardPlaces(dos, places);
  ASSERT_EQ(scanned.Holders.size(), 1u);
  EXPECT_EQ(scanned.Holders[0].Pid, holder.pid);
  EXPECT_EQ(scanned.Holders[0].Place, 1u);
  EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
