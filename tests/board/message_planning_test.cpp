// The message plan worked out of directories held in memory: small boards
// whose end is known, each planned by the two passes and by the fewest
// moves, with every name looked at as it is listed and as it is asked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/message_planning.h"
#include "dos/run_time_error.h"

namespace {

// What a listed name turns out to be. A kUnopenable file has the status of an ordinary one and is
// found out by CanOpen alone; a kGoneWhenLooked name is in the listing but has vanished by the
// time it is looked at.
enum class Kind { kFile, kReadOnly, kUnopenable, kDirectory, kGoneWhenLooked };

// The inode tells files apart while their names change, so the expected trees can say which file
// ended under which name.
struct MemoryFile {
  std::string name;
  uint64_t inode = 0;
  Kind kind = Kind::kFile;
};

// Host directory -> its files.
using Files = std::map<std::string, std::vector<MemoryFile>>;
// Host path -> how many times it was looked at.
using Looks = std::map<std::string, int>;

// Refers to the file list and the look counts without copying them, so both must outlive it. The
// counts belong to MemoryDirectories, which lets looks in several directories add up in one map.
class MemoryDirectory final : public board::ListedDirectory {
 public:
  MemoryDirectory(const std::string& host, const std::vector<MemoryFile>& files, Looks& looks)
      : host_(host), files_(files), looks_(looks) {}

  bool Look(const std::string& name, dos::ListedStatus& status) override {
    // Counted before the search, so that asking for a name that is not there is a look as well.
    ++looks_[host_ + "/" + name];
    const MemoryFile* file = Find(name);
    if (file == nullptr || file->kind == Kind::kGoneWhenLooked) return false;
    status = StatusOf(*file);
    return true;
  }
  // Read-only files and directories are refused here too, not just kUnopenable ones.
  bool CanOpen(const std::string&, const std::string& name, const dos::ListedStatus&) override {
    const MemoryFile* file = Find(name);
    return file != nullptr && file->kind == Kind::kFile;
  }

  // Static, so that a listing can give the same status up front that Look would give later.
  static dos::ListedStatus StatusOf(const MemoryFile& file) {
    dos::ListedStatus status;
    status.Inode = file.inode;
    status.Mode = file.kind == Kind::kDirectory  ? S_IFDIR | 0755
                  : file.kind == Kind::kReadOnly ? S_IFREG | 0444
                                                 : S_IFREG | 0644;
    return status;
  }

 private:
  // Compares the exact spelling, as a case-sensitive host does: MSG000.DAT and msg000.dat are two
  // files, and matching them to one DOS name is left to the planner.
  const MemoryFile* Find(const std::string& name) const {
    for (const MemoryFile& file : files_)
      if (file.name == name) return &file;
    return nullptr;
  }
  std::string host_;
  const std::vector<MemoryFile>& files_;
  Looks& looks_;
};

// "C:\MSGS\" lies in /m, "C:\MSGS2\" in /n; any other directory is not found.
class MemoryDirectories final : public board::MessageDirectories {
 public:
  MemoryDirectories(const Files& files, bool lookAsListed) : files_(files), lookAsListed_(lookAsListed) {}

  Looks looks;

  std::string HostDirectoryOf(const std::string& dosFile) override {
    // Keeps the text up to and including the last backslash: "C:\MSGS\MSG000.DAT" gives
    // "C:\MSGS\".
    const std::string directory = dosFile.substr(0, dosFile.find_last_of('\\') + 1);
    return directory == "C:\\MSGS\\" ? "/m" : directory == "C:\\MSGS2\\" ? "/n" : "";
  }
  std::unique_ptr<board::ListedDirectory> Read(const std::string& host, std::size_t,
                                               std::vector<board::ListedName>& names) override {
    const auto found = files_.find(host);
    if (found == files_.end()) return nullptr;
    for (const MemoryFile& file : found->second) {
      board::ListedName listed{file.name, board::ListedName::Looked::kNotYet, {}};
      // Left at kNotYet, a name makes the planner call Look, which is counted. Otherwise the
      // answer comes with the listing, and a later Look would be one too many.
      if (lookAsListed_) {
        listed.Looked = file.kind == Kind::kGoneWhenLooked ? board::ListedName::Looked::kGone
                                                           : board::ListedName::Looked::kThere;
        listed.Status = MemoryDirectory::StatusOf(file);
      }
      names.push_back(listed);
    }
    return std::make_unique<MemoryDirectory>(host, found->second, looks);
  }

 private:
  const Files& files_;
  bool lookAsListed_;
};

struct Conference {
  uint16_t number;
  bool deleted = false, cleared = false;
  const char* msgPath = "C:\\MSGS\\";
};

// Host path -> inode.
using Tree = std::map<std::string, uint64_t>;

// The moves made one by one on the tree, as the DOS layer makes them: each
// from a name holding its file to a free name. Empty when a move cannot be
// made so, with the reason in `fault`.
Tree Apply(Tree tree, const board::MessagePlan& plan, std::string& fault) {
  // The order of the moves matters, since each is checked against the tree the earlier ones left.
  // In a swap, one file must go to a temporary name before the other can take its place.
  for (const board::MessageMove& move : plan.Moves) {
    const auto from = tree.find(move.From);
    // The inode is compared as well, because an earlier move may have put another file under this
    // name.
    if (from == tree.end() || from->second != move.Inode) {
      fault = "not at " + move.From;
      return {};
    }
    // A taken target is a fault and not an overwrite, so a plan that would lose a file cannot
    // pass.
    if (tree.count(move.To) != 0) {
      fault = "onto " + move.To;
      return {};
    }
    tree.erase(from);
    tree[move.To] = move.Inode;
  }
  return tree;
}

struct Error {
  int code = 0;
  std::string operation, hostPath;
  bool operator==(const Error&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error.code << " " << error.operation << " " << error.hostPath;
}

// The plan is empty when planning threw, and then the error is filled in. The looks are there in
// both cases.
struct Planned {
  std::optional<board::MessagePlan> plan;
  Error error;
  Looks looks;
};

// Conferences are given in their new order with their old numbers: {1}, {0} means that 1 becomes 0
// and 0 becomes 1.
Planned Plan(const std::vector<Conference>& conferences, const Files& files, bool lookAsListed, bool fewest) {
  conferences::ConfList list;
  for (const Conference& conference : conferences) {
    conferences::ConfNode& node = list.emplace_back();
    node.Number = conference.number;
    node.Deleted = conference.deleted;
    node.Cleared = conference.cleared;
    node.MsgPath.Assign(conference.msgPath);
  }
  MemoryDirectories directories(files, lookAsListed);
  Planned planned;
  try {
    planned.plan = fewest ? board::PlanMessageBase(list, directories) : board::PlanTwoPasses(list, directories);
  } catch (const dos::RunTimeError& error) {
    // The operation may be null, and a std::string must not be built from a null pointer.
    planned.error = {error.Code, error.Operation == nullptr ? "" : error.Operation, error.HostPath};
  }
  // Copied outside the try, so the looks made before a plan stopped are checked too.
  planned.looks = directories.looks;
  return planned;
}

// The end, the directories and the error hold for both planners; the two counts are compared for
// the fewest moves alone.
struct Case {
  const char* name;
  std::vector<Conference> conferences;
  Files files;
  Tree end;  // empty when the plan stops with `error`
  std::size_t moves = 0, temporary = 0;  // of the fewest moves, and of those to a temporary name
  std::vector<std::string> directories = {"/m"};
  Error error;
};

constexpr const char* kAside = "/m/DORVANE.UND/";

TEST(MessagePlanning, SmallBoardsInMemoryEndAsKnown) {
  // In the swap case the two DAT files form a cycle and take three moves, one of them to a
  // temporary name. MSG001.IX has a free target and goes there directly, which makes four moves
  // and one temporary.
  const Case cases[] = {
      {"a chain: the first of three deleted",
       {{0, true}, {1}, {2}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2}, {"MSG002.DAT", 3}, {"origin.001", 4}}}},
       {{std::string(kAside) + "MSG000.DAT", 1}, {"/m/MSG000.DAT", 2}, {"/m/MSG001.DAT", 3}, {"/m/origin.000", 4}},
       4, 0, {"/m"}, {}},
      {"a cycle: two swapped",
       {{1}, {0}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2}, {"MSG001.IX", 3}}}},
       {{"/m/MSG000.DAT", 2}, {"/m/MSG000.IX", 3}, {"/m/MSG001.DAT", 1}},
       4, 1, {"/m"}, {}},
      {"a cleared conference's files go, it keeps its number",
       {{0}, {1, false, true}, {2}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2}, {"MSG001.IX", 3}, {"MSG002.DAT", 4}}}},
       {{"/m/MSG000.DAT", 1}, {std::string(kAside) + "MSG001.DAT", 2}, {std::string(kAside) + "MSG001.IX", 3},
        {"/m/MSG002.DAT", 4}},
       2, 0, {"/m"}, {}},
      {"a leftover at a temporary name goes aside",
       {{1}, {0}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2}, {"MSG000.$AT", 9}}}},
       {{std::string(kAside) + "MSG000.$AT", 9}, {"/m/MSG000.DAT", 2}, {"/m/MSG001.DAT", 1}},
       4, 1, {"/m"}, {}},
      {"a read-only file and a directory of a deleted conference stay",
       {{0}, {1, true}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2, Kind::kReadOnly}, {"MSG001.IX", 3, Kind::kDirectory},
                {"MSG001.DIA", 4}}}},
       {{"/m/MSG000.DAT", 1}, {"/m/MSG001.DAT", 2}, {"/m/MSG001.IX", 3}, {std::string(kAside) + "MSG001.DIA", 4}},
       1, 0, {"/m"}, {}},
      {"lower-case names stay lower case",
       {{0, true}, {1}},
       {{"/m", {{"msg000.dat", 1}, {"msg001.dat", 2}, {"origin.001", 3}}}},
       {{std::string(kAside) + "msg000.dat", 1}, {"/m/msg000.dat", 2}, {"/m/origin.000", 3}},
       3, 0, {"/m"}, {}},
      {"twins in two cases: the exact spelling goes first, the other when its name is taken",
       {{0, true}, {1}},
       {{"/m", {{"MSG000.DAT", 1}, {"msg000.dat", 5}, {"MSG001.DAT", 2}}}},
       {{std::string(kAside) + "msg000.dat", 5}, {std::string(kAside) + "MSG000.DAT", 1}, {"/m/MSG000.DAT", 2}},
       3, 0, {"/m"}, {}},
      {"a name gone when it is looked at is not there",
       {{0, true}, {1}},
       {{"/m", {{"MSG000.DAT", 1, Kind::kGoneWhenLooked}, {"MSG001.DAT", 2}}}},
       {{"/m/MSG000.DAT", 2}},
       1, 0, {"/m"}, {}},
      {"two directories: only the changed one is listed as changed",
       {{0}, {1, true, false, "C:\\MSGS2\\"}, {2, false, false, "C:\\MSGS2\\"}, {3, false, false, "C:\\NONE\\"}},
       {{"/m", {{"MSG000.DAT", 1}}}, {"/n", {{"MSG001.DAT", 2}, {"MSG002.DAT", 3}}}},
       {{"/m/MSG000.DAT", 1}, {"/n/DORVANE.UND/MSG001.DAT", 2}, {"/n/MSG001.DAT", 3}},
       2, 0, {"/n"}, {}},
      {"a directory in the way of a temporary name stops the plan",
       {{0, true}, {1}},
       {{"/m", {{"MSG001.DAT", 2}, {"MSG000.$AT", 9, Kind::kDirectory}}}},
       {}, 0, 0, {}, {dos::kAccessDenied, "rename", "/m/MSG000.$AT"}},
      {"a file that cannot be opened stops the plan",
       {{0, true}, {1}},
       {{"/m", {{"MSG000.DAT", 1}, {"MSG001.DAT", 2, Kind::kUnopenable}}}},
       {}, 0, 0, {}, {dos::kAccessDenied, "open", "/m/MSG001.DAT"}},
  };
  for (const Case& c : cases) {
    // The files as they stand before the plan. A name that is gone when looked at is left out, so
    // a move from it would be a fault.
    Tree start;
    for (const auto& [host, files] : c.files)
      for (const MemoryFile& file : files)
        if (file.kind != Kind::kGoneWhenLooked) start[host + "/" + file.name] = file.inode;
    // Both ways of listing with both planners make four runs of each case, all with the same end.
    for (bool lookAsListed : {false, true}) {
      for (bool fewest : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (lookAsListed ? ", looked at as listed" : "") +
                     (fewest ? ", fewest moves" : ", two passes"));
        const Planned planned = Plan(c.conferences, c.files, lookAsListed, fewest);
        EXPECT_EQ(planned.error, c.error);
        // Each name is looked at once at most, and not again once listed so.
        for (const auto& [path, count] : planned.looks) EXPECT_EQ(count, lookAsListed ? 0 : 1) << path;
        // A stopped plan has no moves to apply; its error was compared above.
        if (!planned.plan) continue;
        const board::MessagePlan& plan = *planned.plan;
        std::string fault;
        EXPECT_EQ(Apply(start, plan, fault), c.end) << fault;
        // Holds the directories with changes and no others: in the case with two, /m keeps its one
        // file in place and is not listed.
        EXPECT_EQ(plan.Directories, c.directories);
        if (!fewest) continue;
        std::size_t temporary = 0;
        // Moves that set a file aside are not counted as temporary, whatever their stage. The
        // leftover case has four moves, one of them aside, and still counts one temporary.
        for (const board::MessageMove& move : plan.Moves)
          temporary += move.Stage == board::MoveStage::kToTemporary && !board::IsSetAside(move);
        EXPECT_EQ(plan.Moves.size(), c.moves);
        EXPECT_EQ(temporary, c.temporary);
      }
    }
  }
}

}  // namespace
