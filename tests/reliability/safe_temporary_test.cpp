// Links planted at the names of temporary files ($$$, the message-base
// temporary names, backups) are removed, never followed: the files they
// point at stay as they were, and the run ends as it would without them.
#include <unistd.h>

#include "reliability/reliability_fixture.h"

namespace {

using namespace reliability;

TEST(SafeTemporaryFiles, LinksAtTemporaryNamesAreNeverWrittenThrough) {
  SweepBoard reference;
  ASSERT_EQ(reference.Run(nullptr).exitCode, 0);
  Tree expected = ReadTree(reference.root);
  expected.erase("Dorvane.err");

  // A hard link, a symbolic link, or a symbolic link to a name that does
  // not exist.
  enum class Link { kHard, kSymbolic, kDangling };
  struct Plant {
    const char* name;  // below the board
    Link link;
  };
  const Plant plants[] = {
      {"WC/CONFDESC.$$$", Link::kSymbolic},   {"WC/USERS/ALLUSERS.$$$", Link::kSymbolic},
      {"MAIL/AREAS.$$$", Link::kSymbolic},    {"MAIL/WM.$$$", Link::kHard},
      {"WC/TOMCAT.$$$", Link::kDangling},     {"WC/MSGS/MSG002.$AT", Link::kSymbolic},
      {"WC/MSGS/orig$$.003", Link::kHard},    {"WC/CONFDESC.DVN", Link::kSymbolic},
  };
  SweepBoard board;
  const fs::path outside = board.dir.path / "outside";
  fs::create_directories(outside);
  std::map<std::string, std::string> targets;  // outside file -> its contents
  int index = 0;
  for (const Plant& plant : plants) {
    const fs::path target = outside / ("file" + std::to_string(index++));
    const std::string contents = std::string("not the board's: ") + plant.name;
    if (plant.link != Link::kDangling) {
      support::WriteFile(target, contents);
      targets[target.string()] = contents;
    }
    const fs::path at = board.root / plant.name;
    if (plant.link != Link::kHard) fs::create_symlink(target, at);
    else fs::create_hard_link(target, at);
  }

  const RunResult result = board.Run(nullptr);
  EXPECT_EQ(result.exitCode, 0) << result.lastWords;
  EXPECT_TRUE(result.completed);
  for (const auto& [path, contents] : targets) EXPECT_EQ(support::ReadFile(path), contents) << path;
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(targets.size()))
      << "a dangling link was followed";
  for (const Plant& plant : plants) EXPECT_FALSE(fs::is_symlink(board.root / plant.name)) << plant.name;
  // The board ends as a board without the links does (its configuration
  // names its own directory).
  Tree now = ReadTree(board.root);
  now.erase("Dorvane.err");
  now.erase("DORVANE.CFG");
  expected.erase("DORVANE.CFG");
  std::vector<std::string> differing;
  for (const auto& [name, bytes] : expected) {
    const std::string* found = Find(now, name);
    if (found == nullptr || *found != bytes) differing.push_back(name);
  }
  for (const auto& entry : now)
    if (expected.count(entry.first) == 0) differing.push_back(entry.first + " (only here)");
  EXPECT_EQ(Join(differing), "");
}

}  // namespace
