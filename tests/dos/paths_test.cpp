#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "dos/dos.h"
#include "dos/host_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::TempDir;
using support::WriteFile;

struct PathCase {
  const char* dosPath;  // "@" stands for the temporary directory
  const char* expected;  // "@" likewise; "" for an unresolvable path
};

std::string Expand(const std::string& text, const std::string& root) {
  std::string out;
  for (char c : text) {
    if (c == '@') out += root; else out += c;
  }
  return out;
}

TEST(ResolvePath, MatchesComponentsWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "Board/ConfDesc.dat", "");
  WriteFile(dir / "Board/Users/AllUsers.DAT", "");
  WriteFile(dir / "both/Exact.txt", "");
  WriteFile(dir / "both/EXACT.TXT", "");
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  const PathCase cases[] = {
      {"@\\BOARD\\CONFDESC.DAT", "@/Board/ConfDesc.dat"},
      {"@/board/confdesc.dat", "@/Board/ConfDesc.dat"},
      {"@\\board/USERS\\allusers.dat", "@/Board/Users/AllUsers.DAT"},
      // Missing components keep their spelling, also after a missing one.
      {"@\\BOARD\\NEW.$$$", "@/Board/NEW.$$$"},
      {"@\\BOARD\\NOPE\\users", "@/Board/NOPE/users"},
      // An exact spelling wins over other spellings.
      {"@\\both\\EXACT.TXT", "@/both/EXACT.TXT"},
      {"@\\both\\Exact.txt", "@/both/Exact.txt"},
      // Doubled separators collapse; a trailing one stays.
      {"@\\\\BOARD\\\\", "@/Board/"},
      // Drive letters, either case, with or without a separator after the colon.
      {"C:\\BOARD\\CONFDESC.DAT", "@/Board/ConfDesc.dat"},
      {"c:BOARD\\CONFDESC.DAT", "@/Board/ConfDesc.dat"},
      {"C:", "@"},
      {"D:\\BOARD\\CONFDESC.DAT", ""},
      {"d:", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(dos::ResolvePath(dos, Expand(c.dosPath, dir.path)), Expand(c.expected, dir.path)) << c.dosPath;
  }
}

TEST(ResolvePath, RelativePathsStartAtTheCurrentDirectory) {
  TempDir dir;
  WriteFile(dir / "Users/X.Dat", "");
  support::CurrentDirectoryGuard guard(dir.path);
  dos::Dos dos;
  EXPECT_EQ(dos::ResolvePath(dos, "USERS\\x.dat"), "Users/X.Dat");
  EXPECT_EQ(dos::ResolvePath(dos, "users\\"), "Users/");
  EXPECT_EQ(dos::ResolvePath(dos, "MISSING\\A"), "MISSING/A");
  EXPECT_TRUE(dos::FileExists(dos, "users\\X.DAT"));
}

// The listings kept for case-insensitive matching follow every change to
// their directory, whoever makes it, also a directory made anew.
TEST(ResolvePath, KeptListingsFollowOutsideChanges) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  const std::string board = dir / "Board";
  for (int round = 0; round < 3; ++round) {
    std::filesystem::create_directory(board);
    EXPECT_FALSE(dos::FileExists(dos, "C:\\BOARD\\MSG001.DAT")) << round;
    WriteFile(board + "/msg001.dat", "x");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\MSG001.DAT"), board + "/msg001.dat") << round;
    std::filesystem::rename(board + "/msg001.dat", board + "/Msg001.Dat");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\MSG001.DAT"), board + "/Msg001.Dat") << round;
    WriteFile(board + "/MSG001.dat", "y");  // sorts first
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\msg001.DAT"), board + "/MSG001.dat") << round;
    std::filesystem::remove(board + "/MSG001.dat");
    std::filesystem::remove(board + "/Msg001.Dat");
    EXPECT_FALSE(dos::FileExists(dos, "C:\\BOARD\\MSG001.DAT")) << round;
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\MSG001.DAT"), board + "/MSG001.DAT") << round;
    std::filesystem::remove_all(board);
  }
}

// The directory of a file is found as the file's own resolution finds it,
// in every shape of path, without the name being looked up.
TEST(ResolveDirectoryOf, AgreesWithTheFilesResolution) {
  TempDir dir;
  WriteFile(dir / "Board/Msgs/msg001.dat", "");
  WriteFile(dir / "top.dat", "");
  support::CurrentDirectoryGuard guard(dir.path);
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  dos.Drives['R'] = "/";
  const char* paths[] = {
      "C:\\BOARD\\MSGS\\MSG001.DAT", "c:board\\msgs\\absent.$$$", "C:\\BOARD\\NOPE\\MSG001.DAT",
      "C:\\\\board\\\\MSGS\\\\X",     "C:\\TOP.DAT",                 "C:TOP.DAT",
      "BOARD\\MSGS\\MSG001.DAT",     "TOP.DAT",                     "R:\\TMP",
      "D:\\BOARD\\X",                "C:\\BOARD\\MSGS\\..",
  };
  for (const char* path : paths) {
    const std::string file = dos::ResolvePath(dos, path);
    EXPECT_EQ(dos::ResolveDirectoryOf(dos, path), file.empty() ? file : dos::host::DirectoryOf(file)) << path;
  }
  EXPECT_EQ(dos::ResolveDirectoryOf(dos, "C:\\board\\msgs\\MSG001.DAT"), dir / "Board/Msgs");
}

TEST(HostDirectoryOf, ParentWithoutItsSlashTheRootOrHere) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/bbs/CONFDESC.DAT", "/srv/bbs"}, {"/x", "/"}, {"x", "."}, {"a/b", "a"}, {"/srv/bbs/", "/srv/bbs"},
  };
  for (const auto& [path, directory] : cases) EXPECT_EQ(dos::host::DirectoryOf(path), directory) << path;
}

TEST(FileExists, PlainFilesOnlyAndNothingOnAnUnmappedDrive) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "x");
  std::filesystem::create_directory(dir / "SUB");
  std::filesystem::create_symlink(dir / "A.TXT", dir / "LINK.TXT");
  dos::Dos dos;
  dos.Drives['E'] = dir.path;
  EXPECT_TRUE(dos::FileExists(dos, "E:\\a.txt"));
  EXPECT_TRUE(dos::FileExists(dos, "E:\\LINK.TXT"));
  EXPECT_FALSE(dos::FileExists(dos, "E:\\SUB"));
  EXPECT_FALSE(dos::FileExists(dos, "E:\\B.TXT"));
  EXPECT_FALSE(dos::FileExists(dos, ""));
  EXPECT_FALSE(dos::FileExists(dos, "F:\\A.TXT"));
  EXPECT_FALSE(dos::OpenForReading(dos, "F:\\A.TXT").has_value());
  EXPECT_FALSE(dos::CreateFile(dos, "F:\\NEW.TXT").has_value());
  EXPECT_FALSE(dos::DeleteFile(dos, "F:\\A.TXT"));
}

TEST(DiskFree, MappedDrivesAndPaths) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  EXPECT_GE(dos::DiskFree(dos, 3), 0);
  EXPECT_EQ(dos::DiskFree(dos, 4), -1);
  EXPECT_EQ(dos::DiskFree(dos, 27), -1);
  EXPECT_GE(dos::DiskFreeOfPath(dos, "C:\\NOT\\THERE\\"), 0);
  EXPECT_GE(dos::DiskFreeOfPath(dos, dir.path + "/missing/deeper"), 0);
  EXPECT_GE(dos::DiskFreeOfPath(dos, ""), 0);
  EXPECT_EQ(dos::DiskFreeOfPath(dos, "Q:\\USERS\\"), -1);
}

TEST(ProgramDirectory, IsTheDirectoryOfTheRunningFile) {
  std::string directory = dos::ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_EQ(directory + std::filesystem::read_symlink("/proc/self/exe").filename().string(),
            std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(Today, IsAPlausibleLocalDate) {
  dos::Date today = dos::Today();
  EXPECT_GE(today.Year, 2020);
  EXPECT_GE(today.Month, 1);
  EXPECT_LE(today.Month, 12);
  EXPECT_GE(today.Day, 1);
  EXPECT_LE(today.Day, 31);
}

}  // namespace
