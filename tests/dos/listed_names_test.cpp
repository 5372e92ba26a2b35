// Names answered from a directory's kept listing, with changes made behind
// the program's back: the rewrite of a file and the moves of the message
// base in a directory that is already listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>

#include "dos/dos.h"
#include "dos/run/keep.h"
#include "dos/run/replace_file.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::ReadFile;
using support::TempDir;
using support::WriteFile;

uint64_t InodeOf(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ListedNames, RewritesAndMovesSeeOutsideChangesToAListedDirectory) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  const std::string board = dir / "Board";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WriteFile(board + "/SRC.DAT", "source");
    // A missing name: the directory is listed from here on.
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\NONE.DAT"), board + "/NONE.DAT");

    // A name made outside after the listing is rewritten, keeping its
    // spelling and giving it to the backup.
    WriteFile(board + "/target.dat", "old");
    dos::BackupAndReplace(dos, "C:\\BOARD\\TARGET.DAT", "C:\\BOARD\\TARGET.DVN", "C:\\BOARD\\SRC.DAT");
    EXPECT_EQ(ReadFile(board + "/target.dat"), "source");
    EXPECT_EQ(ReadFile(board + "/target.dvn"), "old");
    EXPECT_FALSE(std::filesystem::exists(board + "/SRC.DAT"));

    // A file made outside is found and moved, never over a name that is taken.
    WriteFile(board + "/Src2.Dat", "second");
    const std::string second = dos::ResolvePath(dos, "C:\\BOARD\\SRC2.DAT");
    EXPECT_EQ(second, board + "/Src2.Dat");
    EXPECT_EQ(dos::MoveFile(dos, second, board + "/OUT.DAT", InodeOf(second)), dos::MoveResult::kMoved);
    EXPECT_EQ(ReadFile(board + "/OUT.DAT"), "second");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\SRC2.DAT"), board + "/SRC2.DAT");  // gone: kept as written
    const std::string out = dos::ResolvePath(dos, "C:\\BOARD\\out.dat");
    EXPECT_EQ(out, board + "/OUT.DAT");
    WriteFile(board + "/KEEP.DAT", "kept");
    EXPECT_EQ(support::RunTimeCodeOf([&] { dos::MoveFile(dos, out, board + "/KEEP.DAT", InodeOf(out)); }),
              dos::kAccessDenied);
    EXPECT_EQ(ReadFile(board + "/KEEP.DAT"), "kept");

    // One removed outside is missing, and a move of it leaves the target alone.
    const uint64_t removed = InodeOf(board + "/target.dat");
    std::filesystem::remove(board + "/target.dat");
    const std::string target = dos::ResolvePath(dos, "C:\\BOARD\\TARGET.DAT");
    EXPECT_EQ(target, board + "/TARGET.DAT");
    EXPECT_EQ(dos::MoveFile(dos, target, board + "/KEEP.DAT", removed), dos::MoveResult::kMissing);
    EXPECT_EQ(ReadFile(board + "/KEEP.DAT"), "kept");

    // The directory made anew (its inode may be reused) is listed afresh.
    std::filesystem::remove_all(board);
  }
}

// A listed directory (or the one above it) moved away and a new one made
// under its name: the path's names are looked up in the new directory, and
// a file rewritten there leaves the old one alone.
TEST(ListedNames, APathNamesTheDirectoryNowUnderItsName) {
  for (const char* moved : {"UP/MSGS", "UP"}) {
    SCOPED_TRACE(moved);
    TempDir dir;
    dos::Dos dos;
    dos.Drives['C'] = dir.path;
    WriteFile(dir / "UP/MSGS/a.dat", "1");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\UP\\MSGS\\A.DAT"), dir / "UP/MSGS/a.dat");  // lists MSGS

    std::filesystem::rename(dir / moved, dir / "OLD");
    WriteFile(dir / "UP/MSGS/A.Dat", "2");
    WriteFile(dir / "UP/MSGS/A.$$$", "new");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\UP\\MSGS\\A.DAT"), dir / "UP/MSGS/A.Dat");
    dos::BackupAndReplace(dos, "C:\\UP\\MSGS\\A.DAT", "C:\\UP\\MSGS\\A.DVN", "C:\\UP\\MSGS\\A.$$$");
    EXPECT_EQ(support::Listing(dir / "UP/MSGS"), "A.DVN A.Dat");
    EXPECT_EQ(ReadFile(dir / "UP/MSGS/A.Dat"), "new");
    EXPECT_EQ(ReadFile(dir / "UP/MSGS/A.DVN"), "2");
    const std::string old = std::string(moved) == "UP" ? dir / "OLD/MSGS" : dir / "OLD";
    EXPECT_EQ(support::Listing(old), "a.dat");
    EXPECT_EQ(ReadFile(old + "/a.dat"), "1");
  }
}

// An exchange of two names, and a rename over a name, are reported as moves
// that seem to take away a name that is still there.
TEST(ListedNames, ExchangesAndRenamesOverANameKeepTheNamesListed) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) WriteFile(dir / name, name);
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\NONE.DAT"), dir / "NONE.DAT");  // the directory is listed

  ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "a.dat").c_str(), AT_FDCWD, (dir / "b.dat").c_str(), RENAME_EXCHANGE), 0);
  std::filesystem::rename(dir / "c.dat", dir / "d.dat");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\A.DAT"), dir / "a.dat");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\B.DAT"), dir / "b.dat");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\C.DAT"), dir / "C.DAT");  // gone: kept as written
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\D.DAT"), dir / "d.dat");

  // BackupAndReplace swaps the new file in the same way.
  WriteFile(dir / "d.$$$", "new");
  dos.Durable = false;
  dos::BackupAndReplace(dos, "C:\\D.DAT", "C:\\D.DVN", "C:\\D.$$$");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\D.DAT"), dir / "d.dat");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\D.DVN"), dir / "d.dvn");  // in the case of d.dat
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\D.$$$"), dir / "D.$$$");  // gone
  EXPECT_EQ(ReadFile(dir / "d.dat"), "new");
  EXPECT_EQ(ReadFile(dir / "d.dvn"), "c.dat");
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The change queue, and a descriptor of each listed directory, are held
// while the listings are kept: a directory moved away gives its descriptor
// back at the next lookup, and the last copy of the Dos gives back the rest.
TEST(ListedNames, DescriptorsGoBackWithTheirDirectoriesAndTheCache) {
  TempDir dir;
  for (const char* name : {"A/x.dat", "B/x.dat", "C/x.dat"}) WriteFile(dir / name, name);
  const int before = OpenDescriptors();
  {
    dos::Dos dos;
    dos.Drives['C'] = dir.path;
    for (const char* name : {"A", "B", "C"})
      EXPECT_EQ(dos::ResolvePath(dos, std::string("C:\\") + name + "\\NONE.DAT"), dir / name + "/NONE.DAT");
    const int listed = OpenDescriptors();
    EXPECT_GE(listed, before + 4);  // the queue and the three directories at least
    std::filesystem::rename(dir / "B", dir / "Gone");
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\A\\X.DAT"), dir / "A/x.dat");
    EXPECT_EQ(OpenDescriptors(), listed - 1);
    dos::Dos copy = dos;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ListedNames, DotDotLeavesTheListedDirectory) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  WriteFile(dir / "x.dat", "root");
  WriteFile(dir / "Board/X.DAT", "board");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\x.DAT"), dir / "Board/X.DAT");  // lists Board
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\..\\X.DAT"), dir / "Board/../x.dat");
  EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\.\\x.Dat"), dir / "Board/./X.DAT");
}

}  // namespace
