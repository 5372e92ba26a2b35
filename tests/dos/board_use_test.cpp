// The board's lock and the search of other processes' descriptor tables,
// on processes of the test's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/host/board_lock.h"
#include "dos/host/file_holders.h"
#include "support/files.h"
#include "support/holding_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using support::HoldingProcess;
using support::TempDir;
using support::WriteFile;

std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

// The holders of one process, as "path|below|place".
std::vector<std::string> HeldBy(const dos::HolderScan& scan, pid_t pid, const std::string& program) {
  std::vector<std::string> found;
  for (const dos::FileHolder& holder : scan.Holders) {
    if (holder.Pid != pid) continue;
    EXPECT_EQ(holder.Program, program);
    found.push_back(holder.HostPath + "|" + holder.Below + "|" + std::to_string(holder.Place));
  }
  return found;
}

TEST(FileHolders, FindsTheFilesAnotherProcessHoldsInOrBelowThePlacesOnly) {
  TempDir dir;
  const std::string board = dir / "board", users = dir / "board/USERS", mail = dir / "mail";
  WriteFile(users + "/ALLUSERS.DAT", "u");
  WriteFile(board + "/CONFDESC.DAT", "c");
  WriteFile(mail + "/AREAS.BBS", "a");
  WriteFile(mail + "/OTHER.TXT", "o");
  WriteFile(dir / "outside.txt", "x");
  WriteFile(dir / "AREAS.LST", "l");
  fs::create_directory_symlink(board, dir / "board-link");

  HoldingProcess holder({users + "/ALLUSERS.DAT", board + "/CONFDESC.DAT", mail + "/OTHER.TXT",
                         dir / "outside.txt", dir / "AREAS.LST", board /* a directory: not a file */});
  ASSERT_TRUE(holder.Running());
  // The test's own descriptor on a board file is never reported.
  const int own = ::open((board + "/CONFDESC.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);

  // Places: the board through a link (the system names it by its real
  // path), its user directory, a list file, a missing directory.
  const std::vector<std::string> places = {dir / "board-link/", users, dir / "AREAS.LST", dir / "missing/"};
  const dos::HolderScan scan = dos::FindFileHolders(places);
  ::close(own);

  const std::string root = Canonical(dir.path);
  EXPECT_EQ(HeldBy(scan, holder.pid, "sleep"),
            (std::vector<std::string>{root + "/AREAS.LST||2", root + "/board/CONFDESC.DAT|CONFDESC.DAT|0",
                                      root + "/board/USERS/ALLUSERS.DAT|ALLUSERS.DAT|1"}));
  for (const dos::FileHolder& found : scan.Holders) EXPECT_NE(found.Pid, ::getpid());

  holder.End();
  EXPECT_TRUE(HeldBy(dos::FindFileHolders(places), holder.pid, "sleep").empty());
}

struct stat Directory(uid_t uid, gid_t gid, mode_t mode) {
  struct stat status {};
  status.st_uid = uid;
  status.st_gid = gid;
  status.st_mode = S_IFDIR | mode;
  return status;
}

TEST(FileHolders, AnotherUsersProcessMaySearchTheDirectoryByItsFileSystemIds) {
  // Real, effective, saved and file-system ids; the last ones count.
  const std::string user1000 = "Name:\tx\nUid:\t1000\t1000\t1000\t1000\nGid:\t100\t100\t100\t100\nGroups:\t27 44\n";
  const std::string root = "Uid:\t1000\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\n";
  const std::string noIds = "Name:\tx\n";
  struct Case {
    const std::string* status;
    struct stat directory;
    bool expected;
  } cases[] = {
      {&root, Directory(1, 1, 0700), true},
      {&user1000, Directory(1000, 1, 0700), true},
      {&user1000, Directory(1000, 100, 0070), false},  // the owner's bits decide for the owner
      {&user1000, Directory(1, 100, 0710), true},      // primary group
      {&user1000, Directory(1, 44, 0710), true},       // a supplementary group
      {&user1000, Directory(1, 44, 0701), false},
      {&user1000, Directory(1, 2, 0701), true},        // others
      {&user1000, Directory(1, 2, 0770), false},
      {&noIds, Directory(1, 2, 0777), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::MaySearch(*c.status, c.directory), c.expected)
        << *c.status << " on " << c.directory.st_uid << ":" << c.directory.st_gid << " " << std::oct
        << (c.directory.st_mode & 0777);
  }
}

TEST(BoardLock, TheLockTableNamesTheFlockHolderOfThatFileOnly) {
  const dev_t device = makedev(0x08, 0x1f);
  const std::string table =
      "1: POSIX  ADVISORY  WRITE 111 08:1f:4242 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 222 08:1f:4243 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 333 08:1f:4242 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 444 08:1e:4242 0 EOF\n"
      "5: FLOCK  ADVISORY  WRITE 555 08:1f:4242 0 EOF\n";
  EXPECT_EQ(dos::FlockHolderIn(table, device, 4242), 555);
  EXPECT_EQ(dos::FlockHolderIn(table, device, 4243), 222);
  EXPECT_EQ(dos::FlockHolderIn(table, device, 9999), 0);
  EXPECT_EQ(dos::FlockHolderIn("", device, 4242), 0);
}

TEST(BoardLock, OneHolderPerDirectoryWhateverPathNamesItAndNoneAfterItDies) {
  TempDir dir;
  fs::create_directory(dir / "WC");
  fs::create_directory_symlink(dir / "WC", dir / "other");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::LockAttempt attempt = dos::TryLockBoard(dir / "WC");
    const char answer = attempt.Result == dos::LockResult::kTaken ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');

  const dos::LockAttempt refused = dos::TryLockBoard(dir / "other/");
  EXPECT_EQ(refused.Result, dos::LockResult::kHeld);
  EXPECT_EQ(refused.Holder, child);
  EXPECT_FALSE(refused.Lock.Held());

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  dos::LockAttempt taken = dos::TryLockBoard(dir / "WC");
  EXPECT_EQ(taken.Result, dos::LockResult::kTaken);
  EXPECT_TRUE(taken.Lock.Held());
  // Held by this process now: a second attempt from here is refused too.
  EXPECT_EQ(dos::TryLockBoard(dir / "WC").Holder, ::getpid());
  taken.Lock = dos::BoardLock();
  EXPECT_EQ(dos::TryLockBoard(dir / "WC").Result, dos::LockResult::kTaken);
}

TEST(BoardLock, AMissingDirectoryCannotBeLocked) {
  TempDir dir;
  EXPECT_EQ(dos::TryLockBoard(dir / "missing").Result, dos::LockResult::kUnsupported);
}

}  // namespace
