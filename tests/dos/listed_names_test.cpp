// Names answered from a directory's kept listing: ReplaceFile in a directory
// that is already listed, with changes made behind the program's back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "dos/dos.h"
#include "dos/run/replace_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::ReadFile;
using support::TempDir;
using support::WriteFile;

TEST(ListedNames, ReplaceFileSeesOutsideChangesToAListedDirectory) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  const std::string board = dir / "Board";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WriteFile(board + "/SRC.DAT", "source");
    // A missing name: the directory is listed from here on.
    EXPECT_EQ(dos::ResolvePath(dos, "C:\\BOARD\\NONE.DAT"), board + "/NONE.DAT");

    // A target made outside after the listing is replaced, keeping its spelling.
    WriteFile(board + "/target.dat", "old");
    dos::ReplaceFile(dos, "C:\\BOARD\\SRC.DAT", "C:\\BOARD\\TARGET.DAT");
    EXPECT_EQ(ReadFile(board + "/target.dat"), "source");
    EXPECT_FALSE(std::filesystem::exists(board + "/SRC.DAT"));

    // A source made outside is renamed; one removed outside leaves the target alone.
    WriteFile(board + "/Src2.Dat", "second");
    dos::ReplaceFile(dos, "C:\\BOARD\\SRC2.DAT", "C:\\BOARD\\OUT.DAT");
    EXPECT_EQ(ReadFile(board + "/OUT.DAT"), "second");
    std::filesystem::remove(board + "/target.dat");
    WriteFile(board + "/KEEP.DAT", "kept");
    dos::ReplaceFile(dos, "C:\\BOARD\\TARGET.DAT", "C:\\BOARD\\KEEP.DAT");
    EXPECT_FALSE(std::filesystem::exists(board + "/KEEP.DAT"));  // a missing source: the target is deleted

    // The directory made anew (its inode may be reused) is listed afresh.
    std::filesystem::remove_all(board);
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
