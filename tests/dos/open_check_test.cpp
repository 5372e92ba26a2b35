// Whether a record file can be opened, told from one lstat of it, against
// the system's own answer for every kind of entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "dos/host/open_check.h"
#include "dos/host_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::TempDir;

struct Listed {
  const char* name;
  mode_t mode;  // 0: not a plain file made here
};

TEST(OpenCheck, AgreesWithTheAccessCallForEveryKindOfEntry) {
  TempDir dir;
  const Listed files[] = {{"RW.DAT", 0600}, {"OTHERS.DAT", 0066}, {"RO.DAT", 0444},
                          {"WO.DAT", 0200}, {"NONE.DAT", 0000},   {"GROUP.DAT", 0660}};
  for (const Listed& file : files) {
    support::WriteFile(dir / file.name, "x");
    ::chmod((dir / file.name).c_str(), file.mode);
  }
  std::filesystem::create_directory(dir / "SUB");
  std::filesystem::create_symlink("RW.DAT", dir / "LINK.DAT");
  std::filesystem::create_symlink("NOWHERE", dir / "DANGLING.DAT");
  dos::Dos dos;
  const int directory = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const std::optional<std::vector<std::string>> names = dos::ListNames(dir.path);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), std::size(files) + 3);
  int yes = 0;
  // The owner bits deciding or not, and for another user than the owner.
  const std::optional<uid_t> deciders[] = {dos::OwnerBitsDecide(directory), std::nullopt, ::geteuid() + 1};
  for (const std::string& name : *names) {
    dos::ListedStatus listed;
    ASSERT_TRUE(dos::StatListed(directory, name.c_str(), listed)) << name;
    const std::string path = dir / name;
    const bool expected = dos::host::CanOpenRecord(dos, path);
    yes += expected;
    for (const std::optional<uid_t>& decider : deciders)
      EXPECT_EQ(dos::CanOpenListedRecord(dos, path, directory, name.c_str(), listed, decider), expected) << name;
  }
  EXPECT_GE(yes, 2);  // the plain file and the link to it
  dos::ListedStatus gone;
  EXPECT_FALSE(dos::StatListed(directory, "ABSENT.DAT", gone));
  ::close(directory);
}

// The names F0, F1, ... up to count in a directory held open: each
// every-th one is missing, save F<every>, which is a directory.
struct SparseNames {
  SparseNames(int count, int every) {
    for (int index = 0; index < count; ++index) {
      names.push_back("F" + std::to_string(index));
      if (index % every != 0) support::WriteFile(dir / names.back(), "");
    }
    std::filesystem::create_directory(dir / ("F" + std::to_string(every)));
    for (const std::string& name : names) asked.push_back(name.c_str());
    directory = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  SparseNames(const SparseNames&) = delete;
  SparseNames& operator=(const SparseNames&) = delete;
  ~SparseNames() {
    if (directory >= 0) ::close(directory);
  }

  TempDir dir;
  std::vector<std::string> names;
  std::vector<const char*> asked;
  int directory = -1;
};

// Many names looked at ahead, on threads, find what one lstat each finds.
TEST(OpenCheck, ManyNamesAtOnceAsOneByOne) {
  SparseNames on(1200, 7);
  ASSERT_GE(on.directory, 0);
  std::vector<std::optional<dos::ListedStatus>> statuses(on.asked.size());
  {
    dos::StatusesAhead ahead(on.directory, on.asked);
    for (std::size_t index = 0; index < on.asked.size(); ++index) {
      dos::ListedStatus status;
      if (ahead.Get(index, status)) statuses[index] = status;
    }
  }
  ASSERT_EQ(statuses.size(), on.names.size());
  std::size_t there = 0;
  for (std::size_t index = 0; index < on.names.size(); ++index) {
    dos::ListedStatus one;
    const bool alone = dos::StatListed(on.directory, on.asked[index], one);
    there += alone;
    EXPECT_EQ(statuses[index].has_value(), alone) << on.names[index];
    if (alone && statuses[index]) {
      EXPECT_EQ(statuses[index]->Inode, one.Inode) << on.names[index];
      EXPECT_EQ(statuses[index]->Mode, one.Mode) << on.names[index];
    }
  }
  EXPECT_EQ(there, on.names.size() - on.names.size() / 7);
}

// The listing read through a descriptor into one buffer holds the names
// that readdir finds, in its order: a small directory, an empty one, and
// one whose entries need many reads and a growing buffer.
TEST(OpenCheck, AListingThroughTheDescriptorHoldsWhatReaddirFinds) {
  struct Case {
    const char* what;
    int names;
    std::size_t nameLength;
  };
  const Case cases[] = {{"empty", 0, 0}, {"a few names", 3, 8}, {"thousands of long names", 4000, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (int index = 0; index < c.names; ++index) {
      std::string name = "N" + std::to_string(index) + ".";
      name.resize(c.nameLength, 'x');
      support::WriteFile(dir / name, "");
    }
    const int directory = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    std::vector<char> buffer;
    std::vector<const char*> listed;
    ASSERT_TRUE(dos::ListNamesAt(directory, buffer, listed));
    ::close(directory);
    const std::optional<std::vector<std::string>> expected = dos::ListNames(dir.path);
    ASSERT_TRUE(expected);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), *expected);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(c.names));
  }
  TempDir dir;
  support::WriteFile(dir / "FILE.DAT", "x");
  const int file = ::open((dir / "FILE.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  std::vector<char> buffer;
  std::vector<const char*> listed;
  EXPECT_FALSE(dos::ListNamesAt(file, buffer, listed));
  ::close(file);
}

// Names asked for against the threads' order (backwards, then again) find
// what one lstat each finds, whether a thread or the asker looked first.
TEST(OpenCheck, NamesAskedForAheadOfTheThreadsAsOneByOne) {
  SparseNames on(3000, 5);
  ASSERT_GE(on.directory, 0);
  dos::StatusesAhead ahead(on.directory, on.asked);
  for (int round = 0; round < 2; ++round) {
    std::size_t there = 0;
    for (std::size_t left = on.names.size(); left > 0; --left) {
      const std::size_t index = round == 0 ? left - 1 : on.names.size() - left;
      dos::ListedStatus found, one;
      const bool alone = dos::StatListed(on.directory, on.asked[index], one);
      ASSERT_EQ(ahead.Get(index, found), alone) << on.names[index];
      there += alone;
      if (alone) {
        EXPECT_EQ(found.Inode, one.Inode) << on.names[index];
        EXPECT_EQ(found.Mode, one.Mode) << on.names[index];
      }
    }
    EXPECT_EQ(there, on.names.size() - on.names.size() / 5 + 1);
  }
}

}  // namespace
