#include "dos/run/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "dos/run_time_error.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::Listing;
using support::ReadFile;
using support::RunTimeCodeOf;
using support::TempDir;
using support::WriteFile;

// A directory state as "NAME=contents ..." sorted by name.
std::string State(const std::string& directory) {
  std::string state;
  std::string names = Listing(directory);
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    state += (state.empty() ? "" : " ") + name + "=" + ReadFile(directory + "/" + name);
    start = end + 1;
  }
  return state;
}

struct Replace : ::testing::Test {
  TempDir dir;
  dos::Dos dos;
  void SetUp() override {
    dos.Drives['C'] = dir.path;
    dos.Durable = true;
  }
  void Put(const std::string& files) {
    // "NAME=contents NAME=contents"
    std::size_t start = 0;
    while (start < files.size()) {
      std::size_t end = files.find(' ', start);
      if (end == std::string::npos) end = files.size();
      std::string item = files.substr(start, end - start);
      std::size_t equals = item.find('=');
      WriteFile(dir / item.substr(0, equals), item.substr(equals + 1));
      start = end + 1;
    }
  }
};

// Whichever of the name, the backup and the temporary file are there, the
// old file ends as the backup and the temporary file under the name; an
// old backup goes, and a missing temporary file leaves no file at the name.
TEST_F(Replace, BackupAndReplaceEndStates) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"F.DAT=old F.DVN=older F.$$$=new", "F.DAT=new F.DVN=old"},
      {"F.DAT=old F.$$$=new", "F.DAT=new F.DVN=old"},
      {"F.DVN=older F.$$$=new", "F.DAT=new"},
      {"F.DAT=old F.DVN=older", "F.DVN=old"},
      {"F.$$$=new", "F.DAT=new"},
      {"F.DAT=old", "F.DVN=old"},
      {"F.DVN=older", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (bool durable : {true, false}) {
      std::filesystem::remove_all(dir.path);
      std::filesystem::create_directory(dir.path);
      Put(c.before);
      dos.Durable = durable;
      EXPECT_EQ(RunTimeCodeOf([&] { dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$"); }), 0)
          << c.before << " durable " << durable;
      EXPECT_EQ(State(dir.path), c.after) << c.before << " durable " << durable;
    }
  }
}

TEST_F(Replace, BackupAndReplaceKeepsTheNameSpelling) {
  Put("Tomcat.Cfg=old TOMCAT.$$$=new");
  dos::BackupAndReplace(dos, "C:\\TOMCAT.CFG", "C:\\TOMCAT.DVN", "C:\\TOMCAT.$$$");
  EXPECT_EQ(State(dir.path), "TOMCAT.DVN=old Tomcat.Cfg=new");
}

// A name not on disk in any spelling is lower case when the file it comes
// from is named in lower case (the backup after the name, the missing name
// after the temporary file), else as written.
TEST_F(Replace, NewNamesAreLowerCaseBesideAFileNamedInLowerCase) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"f.dat=old f.$$$=new", "f.dat=new f.dvn=old"},
      {"f.dat=old", "f.dvn=old"},
      {"f.$$$=new", "f.dat=new"},
      {"f.dat=old F.$$$=new", "f.dat=new f.dvn=old"},
      {"F.DAT=old f.$$$=new", "F.DAT=new F.DVN=old"},
      {"f.dat=old F.dvn=older f.$$$=new", "F.dvn=old f.dat=new"},  // on disk: kept
      {"F.dat=old f.$$$=new", "F.DVN=old F.dat=new"},            // mixed: as written
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    Put(c.before);
    dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$");
    EXPECT_EQ(State(dir.path), c.after) << c.before;
  }
}

// A temporary file that is there but cannot be opened is an error, not a
// missing file: the old file must not become the backup with nothing to
// take its name.
TEST_F(Replace, ATemporaryFileThatIsThereButCannotBeOpenedChangesNothing) {
  enum class Unopenable { kReadOnly, kFailingOpen, kDirectory };
  for (Unopenable how : {Unopenable::kReadOnly, Unopenable::kFailingOpen, Unopenable::kDirectory}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    Put("T.DAT=old T.DVN=older");
    if (how == Unopenable::kDirectory) {
      std::filesystem::create_directory(dir / "S.$$$");
    } else {
      Put("S.$$$=new");
    }
    if (how == Unopenable::kReadOnly) ::chmod((dir / "S.$$$").c_str(), 0444);
    if (how == Unopenable::kFailingOpen) {
      dos.Fault = [](dos::IoCall call, const std::string& path) {
        return call == dos::IoCall::kOpen && path.ends_with("S.$$$") ? EIO : 0;
      };
    }
    EXPECT_EQ(RunTimeCodeOf([&] { dos::BackupAndReplace(dos, "C:\\T.DAT", "C:\\T.DVN", "C:\\S.$$$"); }),
              dos::kAccessDenied);
    dos.Fault = nullptr;
    EXPECT_EQ(Listing(dir.path), "S.$$$ T.DAT T.DVN");
    EXPECT_EQ(ReadFile(dir / "T.DAT"), "old");
    EXPECT_EQ(ReadFile(dir / "T.DVN"), "older");
    if (how != Unopenable::kDirectory) {
      EXPECT_EQ(ReadFile(dir / "S.$$$"), "new");
    }
  }
}

TEST_F(Replace, BackupAndReplaceKeepsModeSpellingsAndMakesAHardLink) {
  Put("Areas.Bbs=old areas.dvn=older AREAS.$$$=new");
  ::chmod((dir / "Areas.Bbs").c_str(), 0640);
  ::chmod((dir / "AREAS.$$$").c_str(), 0600);
  int calls[10] = {};
  dos.Fault = [&](dos::IoCall call, const std::string&) {
    ++calls[static_cast<int>(call)];
    return 0;
  };
  dos::BackupAndReplace(dos, "C:\\AREAS.BBS", "C:\\AREAS.DVN", "C:\\AREAS.$$$");
  EXPECT_EQ(State(dir.path), "Areas.Bbs=new areas.dvn=old");
  struct stat st;
  ASSERT_EQ(::stat((dir / "Areas.Bbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(calls[static_cast<int>(dos::IoCall::kLink)], 1);
  EXPECT_EQ(calls[static_cast<int>(dos::IoCall::kFlush)], 2);  // the new file, then the directory
}

TEST_F(Replace, BackupAndReplaceKeepsOwnerAndGroupWhereItMaySetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  Put("USERS.DAT=old USERS.$$$=new");
  ASSERT_EQ(::chown((dir / "USERS.DAT").c_str(), 4321, 8765), 0);
  ::chmod((dir / "USERS.DAT").c_str(), 0664);
  dos::BackupAndReplace(dos, "C:\\USERS.DAT", "C:\\USERS.DVN", "C:\\USERS.$$$");
  EXPECT_EQ(State(dir.path), "USERS.DAT=new USERS.DVN=old");
  struct stat st;
  ASSERT_EQ(::stat((dir / "USERS.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Without hard links the backup is a copy (renamed to its name once whole)
// and the new file is renamed over the name: there is no moment without a
// file under the name.
TEST_F(Replace, BackupAndReplaceWithoutHardLinksCopiesTheBackup) {
  Put("F.DAT=old F.$$$=new");
  int renames = 0;
  bool nameMissing = false;
  dos.Fault = [&](dos::IoCall call, const std::string&) {
    if (call == dos::IoCall::kRename) ++renames;
    nameMissing = nameMissing || !std::filesystem::exists(std::filesystem::path(dir.path) / "F.DAT");
    return call == dos::IoCall::kLink ? EPERM : 0;
  };
  dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$");
  EXPECT_EQ(State(dir.path), "F.DAT=new F.DVN=old");
  EXPECT_EQ(renames, 2);  // the whole copy to the backup's name, the new file to the name
  EXPECT_FALSE(nameMissing);
}

TEST_F(Replace, BackupAndReplaceNeverLeavesTheNameMissing) {
  struct FaultCase {
    dos::IoCall kind;
    int expected;
    const char* after;
  };
  const FaultCase cases[] = {
      // The link is made, the rename over the name fails: both names hold the old file.
      {dos::IoCall::kRename, dos::kAccessDenied, "F.$$$=new F.DAT=old F.DVN=old"},
      {dos::IoCall::kLink, dos::kAccessDenied, "F.$$$=new F.DAT=old"},
      {dos::IoCall::kFlush, dos::kWriteError, "F.$$$=new F.DAT=old F.DVN=older"},
      {dos::IoCall::kClose, dos::kWriteError, "F.$$$=new F.DAT=old F.DVN=older"},
      {dos::IoCall::kDelete, dos::kAccessDenied, "F.$$$=new F.DAT=old F.DVN=older"},
  };
  for (const FaultCase& c : cases) {
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    Put("F.DAT=old F.DVN=older F.$$$=new");
    dos.Fault = [&](dos::IoCall call, const std::string&) { return call == c.kind ? EIO : 0; };
    EXPECT_EQ(RunTimeCodeOf([&] { dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$"); }),
              c.expected)
        << static_cast<int>(c.kind);
    dos.Fault = nullptr;
    EXPECT_EQ(State(dir.path), c.after) << static_cast<int>(c.kind);
  }
}

// A read-only name, backup or temporary file: the run-time error, before
// anything has changed.
TEST_F(Replace, BackupAndReplaceOverAReadOnlyFileLosesNothing) {
  struct Case {
    const char* before;
    const char* readOnly;
  };
  const Case cases[] = {
      {"F.DAT=old F.DVN=older F.$$$=new", "F.DAT"},
      {"F.DAT=old F.DVN=older F.$$$=new", "F.DVN"},
      {"F.DAT=old F.DVN=older F.$$$=new", "F.$$$"},
      {"F.DAT=old F.DVN=older", "F.DAT"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    Put(c.before);
    ::chmod((dir / c.readOnly).c_str(), 0444);
    const std::string before = State(dir.path);
    EXPECT_EQ(RunTimeCodeOf([&] { dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$"); }),
              dos::kAccessDenied)
        << c.before << " " << c.readOnly;
    EXPECT_EQ(State(dir.path), before) << c.before << " " << c.readOnly;
  }
}

}  // namespace

namespace {

// Every call of a clean BackupAndReplace made to fail in turn: each run ends
// in the run-time error, the name always exists, and neither the old nor the
// new contents are lost. An EINTR at the same call changes nothing.
TEST_F(Replace, BackupAndReplaceSweepOfFaultPoints) {
  auto prepare = [&] {
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directory(dir.path);
    Put("F.DAT=old F.DVN=older F.$$$=new");
  };
  prepare();
  int total = 0;
  dos.Fault = [&](dos::IoCall, const std::string&) {
    ++total;
    return 0;
  };
  dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$");
  ASSERT_GT(total, 8);
  for (int failing = 1; failing <= total; ++failing) {
    for (int error : {EIO, EINTR}) {
      prepare();
      int call = 0;
      dos.Fault = [&](dos::IoCall, const std::string&) { return ++call == failing ? error : 0; };
      int code = RunTimeCodeOf([&] { dos::BackupAndReplace(dos, "C:\\F.DAT", "C:\\F.DVN", "C:\\F.$$$"); });
      dos.Fault = nullptr;
      const std::string state = State(dir.path);
      if (error == EINTR) {
        EXPECT_EQ(code, 0) << failing;
        EXPECT_EQ(state, "F.DAT=new F.DVN=old") << failing;
        continue;
      }
      EXPECT_NE(code, 0) << failing;
      EXPECT_TRUE(std::filesystem::exists(dir / "F.DAT")) << failing << ": " << state;
      EXPECT_NE(state.find("=old"), std::string::npos) << failing << ": " << state;
      EXPECT_NE(state.find("=new"), std::string::npos) << failing << ": " << state;
    }
  }
}

}  // namespace
