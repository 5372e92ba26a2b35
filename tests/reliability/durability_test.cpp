// Crashes and power loss in the middle of processing. A crash (the process
// killed at I/O call N) must leave no file missing or torn. A power-loss
// model of the file system (what was written but not flushed is gone, a
// rename whose directory was not flushed is undone) must show the same at
// every call, and a completed run must be on disk as a whole; the model is
// checked by taking one flush away, which it must notice.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "reliability/reliability_fixture.h"

namespace {

using namespace reliability;

std::size_t CountCalls(SweepBoard& board, Tree& after) {
  board.Reset();
  std::size_t calls = 0;
  const RunResult result = board.Run([&](dos::IoCall, const std::string&) {
    ++calls;
    return 0;
  });
  EXPECT_EQ(result.exitCode, 0);
  after = ReadTree(board.root);
  after.erase("Dorvane.err");
  return calls;
}

// The process is killed (SIGKILL) just before its call N, for every N; the
// calls are dealt out to four tests that run side by side.
constexpr std::size_t kCrashShards = 4;

// The board with the edit that moves, deletes and clears, and the one whose
// edit deletes nothing (ALLUSERS.DAT rewritten in place), each in shards.
class Crash : public ::testing::TestWithParam<std::tuple<SweepVariant, std::size_t>> {
 protected:
  const SweepVariant& Variant() const { return std::get<0>(GetParam()); }
  std::size_t Shard() const { return std::get<1>(GetParam()); }
};

// Runs the edit in a child process killed (SIGKILL) just before its call n.
// The run that is killed: the edit, or an undo of it.
enum class KilledRun { kEdit, kUndo };

void RunKilledAt(SweepBoard& board, std::size_t n, KilledRun killed = KilledRun::kEdit) {
  std::size_t seen = 0;
  RunInKilledChild(
      [&](const Seam& seam) {
        board.undo = killed == KilledRun::kUndo;
        board.Run(seam);
      },
      [&] { return ++seen == n; }, "call " + std::to_string(n) + ": the run was not killed");
}

// The board an uninterrupted run leaves, then the one its undo leaves.
struct References {
  Tree before, processed, undone;
};

References MakeReferences(SweepBoard& board) {
  References references;
  board.Reset();
  references.before = ReadWholeBoard(board.root);
  EXPECT_EQ(board.Run(nullptr).exitCode, 0);
  references.processed = ReadWholeBoard(board.root);
  board.undo = true;
  // A run without undo data cannot be undone.
  EXPECT_EQ(board.Run(nullptr).exitCode, board.variant.KeepsUndo() ? 0 : 1);
  board.undo = false;
  references.undone = ReadWholeBoard(board.root);
  return references;
}

// After an undo every file is as before the run, but for the log, which
// keeps its earlier blocks (and the run's, if it was written whole) and
// ends with the undo's block.
std::vector<std::string> CheckUndone(const References& references, const Tree& now) {
  Tree expected = references.before, found = now;
  expected.erase("DORVANE.LOG");
  found.erase("DORVANE.LOG");
  std::vector<std::string> problems = Differences(expected, found);
  const std::string* log = Find(now, "DORVANE.LOG");
  const std::string* undoneLog = Find(references.undone, "DORVANE.LOG");
  const std::string* runLog = Find(references.processed, "DORVANE.LOG");
  if (undoneLog == nullptr || runLog == nullptr) return problems;
  const std::string undoBlock = undoneLog->substr(runLog->size());
  const std::string* earlier = Find(references.before, "DORVANE.LOG");
  const std::string earlierText = earlier == nullptr ? "" : earlier->substr(0, earlier->find('\x1A'));
  if (log == nullptr || (*log != *undoneLog && *log != earlierText + undoBlock))
    problems.push_back("DORVANE.LOG: not the earlier log (and the run's block) with the undo's block");
  return problems;
}

// What a new start makes of a board that a run cut short left: the
// uninterrupted run's board. Cut before the journal took its name, the run
// had changed nothing; cut once it was complete, there is nothing to do.
std::vector<std::string> FinishAndCompare(SweepBoard& board, const References& references) {
  if (!JournalLeft(board)) return {};
  if (RunCompleted(board)) return Differences(references.processed, ReadWholeBoard(board.root));
  return RestartAndCompare(board, Restart::kFinish, references.processed);
}

// What --undo makes of it: the board before the run (or, with no journal,
// "nothing to undo", and the board as it was).
std::vector<std::string> UndoAndCompare(SweepBoard& board, const References& references) {
  const bool recorded = JournalLeft(board);
  if (!board.variant.KeepsUndo()) {
    // Refused, with nothing changed (but a journal cut while it was first
    // written, which goes); or, cut before the run found it could keep no
    // undo data, undone (nothing had changed but the log's undo block).
    Tree before = ReadWholeBoard(board.root);
    before.erase("WC/DORVANE.JN$");
    board.undo = true;
    const RunResult undo = board.Run(nullptr);
    board.undo = false;
    Tree now = ReadWholeBoard(board.root);
    if (undo.exitCode == 0) {
      before = references.before;
      const std::string log = now["DORVANE.LOG"];
      if (log.find("Undo of the run of ") == std::string::npos) return {"DORVANE.LOG: no undo block"};
      before.erase("DORVANE.LOG");
      now.erase("DORVANE.LOG");
    }
    std::vector<std::string> problems = Differences(before, now);
    if (undo.exitCode != 1 && undo.exitCode != 0) problems.push_back("undo ended with " + std::to_string(undo.exitCode));
    return problems;
  }
  board.undo = true;
  const RunResult undo = board.Run(nullptr);
  board.undo = false;
  std::vector<std::string> problems = recorded ? CheckUndone(references, ReadWholeBoard(board.root))
                                               : Differences(references.before, ReadWholeBoard(board.root));
  if (undo.exitCode != (recorded ? 0 : 1))
    problems.push_back("undo ended with " + std::to_string(undo.exitCode) + "\n" + undo.lastWords +
                       undo.noticeScreens.substr(undo.noticeScreens.size() - std::min<std::size_t>(undo.noticeScreens.size(), 2100)));
  return problems;
}

struct RecoveryCounts {
  int unfinished = 0, notUndone = 0;
};

// On a board that cut (a kill, a power loss) has just stopped at call n:
// a new start must finish the run exactly; then, cut at n again, --undo
// must put the board back.
void FinishThenUndo(SweepBoard& board, const References& references, std::size_t n, const char* what,
                    const std::function<void(SweepBoard&, std::size_t)>& cut, RecoveryCounts& counts) {
  const std::vector<std::string> finish = FinishAndCompare(board, references);
  if (!finish.empty()) {
    ++counts.unfinished;
    ADD_FAILURE() << what << " at call " << n << ", then finished:\n" << Join(finish);
  }
  board.Reset();
  cut(board, n);
  const std::vector<std::string> undone = UndoAndCompare(board, references);
  if (!undone.empty()) {
    ++counts.notUndone;
    ADD_FAILURE() << what << " at call " << n << ", then undone:\n" << Join(undone);
  }
}

// The process is killed just before its call N, for every N; then the
// board is checked as it was left, finished by a new start, and (killed at
// N again) undone. The calls are dealt out to four tests that run side by
// side.
TEST_P(Crash, KilledAtEveryCallIsFinishedOrUndoneExactly) {
  SweepBoard board(nullptr, Variant());
  Tree after;
  const std::size_t calls = CountCalls(board, after);
  ASSERT_GT(calls, 100u);
  const References references = MakeReferences(board);
  int runs = 0, damaged = 0;
  RecoveryCounts counts;
  for (std::size_t n = 1 + Shard(); n <= calls; n += kCrashShards) {
    board.Reset();
    RunKilledAt(board, n);
    const std::vector<std::string> problems = CheckBoardState(board.before, after, ReadTree(board.root), board.options);
    ++runs;
    if (!problems.empty()) {
      ++damaged;
      ADD_FAILURE() << "killed at call " << n << ":\n" << Join(problems);
    }
    FinishThenUndo(board, references, n, "killed", [](SweepBoard& b, std::size_t at) { RunKilledAt(b, at); }, counts);
  }
  std::printf("crash test, shard %zu: %d runs killed, %d left files missing or torn, %d finished wrongly, %d undone "
              "wrongly\n",
              Shard(), runs, damaged, counts.unfinished, counts.notUndone);
}

// Too little room for the undo data: the operator is told before
// processing, confirms, and the run ends as the run with room does, but with
// no undo data left behind; --undo then says it cannot undo it.
// The board's files with its own directory named as "ROOT" (this board's
// files name it by its host path).
Tree WithRootNamed(const SweepBoard& board) {
  Tree tree = ReadTree(board.root);
  const std::string root = board.root.string();
  for (auto& [name, bytes] : tree)
    for (std::size_t at; (at = bytes.find(root)) != std::string::npos;) bytes.replace(at, root.size(), "ROOT");
  return tree;
}

TEST(NoUndoRoom, TheRunIsConfirmedDoneInPlaceAndCannotBeUndone) {
  SweepBoard roomy(nullptr, kSecondBoard);
  ASSERT_EQ(roomy.Run(nullptr).exitCode, 0);
  SweepBoard board(nullptr, kNoUndoRoomBoard);
  const RunResult run = board.Run(nullptr);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.completed);
  EXPECT_NE(run.noticeScreens.find("undo data of this run: it cannot be undone"), std::string::npos);
  EXPECT_EQ(WithRootNamed(board), WithRootNamed(roomy));
  for (const auto& [name, bytes] : support::ReadTree(board.root))
    EXPECT_FALSE(support::IsRunRecord(name) && name != "WC/DORVANE.JNL") << name << " left behind";
  board.undo = true;
  const RunResult undo = board.Run(nullptr);
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.noticeScreens.find("The last run cannot be undone"), std::string::npos);
  EXPECT_EQ(WithRootNamed(board), WithRootNamed(roomy));
}

// A file system without hard links (every link refused as vfat refuses
// it): the run goes on without undo data and ends as the run with them does.
TEST(NoHardLinks, TheRunCompletesWithoutUndoData) {
  SweepVariant withLinks = kNoHardLinksBoard;
  withLinks.hardLinks = true;
  SweepBoard linked(nullptr, withLinks);
  ASSERT_EQ(linked.Run(nullptr).exitCode, 0);
  SweepBoard board(nullptr, kNoHardLinksBoard);
  const RunResult run = board.Run(nullptr);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(WithRootNamed(board), WithRootNamed(linked));
  for (const auto& [name, bytes] : support::ReadTree(board.root))
    EXPECT_FALSE(support::IsRunRecord(name) && name != "WC/DORVANE.JNL") << name << " left behind";
  board.undo = true;
  EXPECT_EQ(board.Run(nullptr).exitCode, 1);
  EXPECT_EQ(WithRootNamed(board), WithRootNamed(linked));
}

// The boards whose runs keep undo data.
class UndoCrash : public Crash {};

// An undo killed at every call N, then finished by the next undo.
TEST_P(UndoCrash, UndoKilledAtEveryCallIsFinishedByTheNext) {
  SweepBoard board(nullptr, Variant());
  const References references = MakeReferences(board);
  // The calls of an undo of the uninterrupted run.
  board.Reset();
  ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  board.undo = true;
  std::size_t calls = 0;
  board.Run([&](dos::IoCall, const std::string&) {
    ++calls;
    return 0;
  });
  board.undo = false;
  ASSERT_GT(calls, 20u);
  int runs = 0, wrong = 0;
  for (std::size_t n = 1 + Shard(); n <= calls; n += kCrashShards) {
    board.Reset();
    ASSERT_EQ(board.Run(nullptr).exitCode, 0);
    RunKilledAt(board, n, KilledRun::kUndo);
    // Killed once the journal was gone, the undo had done its work.
    const std::vector<std::string> problems = JournalLeft(board)
                                                  ? RestartAndCompare(board, Restart::kUndo, references.undone)
                                                  : Differences(references.undone, ReadWholeBoard(board.root));
    ++runs;
    if (!problems.empty()) {
      ++wrong;
      ADD_FAILURE() << "undo killed at call " << n << ", then undone again:\n" << Join(problems);
    }
  }
  std::printf("undo crash test, shard %zu: %d undos killed, %d finished wrongly\n", Shard(), runs, wrong);
}

INSTANTIATE_TEST_SUITE_P(Shards, UndoCrash,
                         ::testing::Combine(::testing::Values(kFirstBoard, kSecondBoard),
                                            ::testing::Range<std::size_t>(0, kCrashShards)));

INSTANTIATE_TEST_SUITE_P(Shards, Crash,
                         ::testing::Combine(::testing::Values(kFirstBoard, kSecondBoard, kNoUndoRoomBoard, kNoHardLinksBoard),
                                            ::testing::Range<std::size_t>(0, kCrashShards)));

// What the disk holds for sure: each directory's names as of its last
// flush, each file's contents as of its last flush. A file never flushed
// since it was made holds nothing. Inodes are kept alive by links in a
// shadow directory, so a number is never reused during the run.
struct DiskModel {
  fs::path root;
  fs::path shadow;
  std::map<std::string, std::map<std::string, ino_t>> durableNames;  // directory -> name -> inode
  std::map<ino_t, std::string> durableContents;
  std::set<ino_t> known;
  // Flushes of host paths for which this answers true are taken as not
  // made (a program without that flush).
  std::function<bool(const std::string&)> skipFlush;

  DiskModel(const fs::path& boardRoot, const fs::path& shadowDir) : root(boardRoot), shadow(shadowDir) {
    fs::create_directories(shadow);
    Observe();
    for (const auto& [directory, names] : Listings())
      for (const auto& [name, inode] : names) durableContents[inode] = support::ReadFile(root / directory / name);
    durableNames = Listings();
  }

  std::map<std::string, std::map<std::string, ino_t>> Listings() const {
    std::map<std::string, std::map<std::string, ino_t>> listings;
    listings[""];
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string relative = support::RelativeTo(root, entry.path());
      struct stat st;
      if (::lstat(entry.path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) listings[relative];
      else if (S_ISREG(st.st_mode)) listings[DirectoryPart(relative)][FileName(relative)] = st.st_ino;
    }
    return listings;
  }

  // Pins every inode that has appeared since the last look.
  void Observe() {
    for (const auto& [directory, names] : Listings()) {
      for (const auto& [name, inode] : names) {
        if (!known.insert(inode).second) continue;
        const fs::path pin = shadow / std::to_string(inode);
        ::link((root / directory / name).c_str(), pin.c_str());
      }
    }
  }

  // A flush of hostPath is about to be made.
  void Flushed(const std::string& hostPath) {
    if (skipFlush && skipFlush(hostPath)) return;
    const std::string relative = fs::relative(hostPath, root).string();
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      const std::string directory = relative == "." ? "" : relative;
      durableNames[directory] = Listings()[directory];
      // A directory removed from this one is gone with all below it.
      for (auto it = durableNames.begin(); it != durableNames.end();) {
        const bool below = !it->first.empty() && DirectoryPart(it->first) == directory;
        if (below && !fs::exists(root / it->first)) {
          const std::string gone = it->first;
          it = durableNames.erase(it);
          while (it != durableNames.end() && it->first.rfind(gone + "/", 0) == 0) it = durableNames.erase(it);
        } else {
          ++it;
        }
      }
    } else {
      durableContents[st.st_ino] = support::ReadFile(hostPath);
    }
  }

  // Makes the board in place what a power loss now would leave: each name
  // on the inode it had on disk, each content as last flushed. Files that
  // were on disk untouched keep their inode and times, as a disk keeps them.
  void LoseUnflushed() const {
    const auto now = Listings();
    for (const auto& [directory, names] : now) {
      auto durable = durableNames.find(directory);
      for (const auto& [name, inode] : names) {
        if (durable == durableNames.end() || durable->second.count(name) == 0 || durable->second.at(name) != inode)
          ::unlink((root / directory / name).c_str());
      }
    }
    for (auto it = now.rbegin(); it != now.rend(); ++it)
      if (!it->first.empty() && durableNames.count(it->first) == 0) fs::remove_all(root / it->first);
    for (const auto& [directory, names] : durableNames) {
      fs::create_directories(root / directory);
      for (const auto& [name, inode] : names) {
        const fs::path path = root / directory / name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) ::link((shadow / std::to_string(inode)).c_str(), path.c_str());
        auto contents = durableContents.find(inode);
        const std::string wanted = contents == durableContents.end() ? std::string() : contents->second;
        if (support::ReadFile(path) != wanted) support::WriteFile(path, wanted);
      }
    }
  }

  // The board as it would be found after power was lost now.
  Tree AfterPowerLoss() const {
    Tree tree;
    for (const auto& [directory, names] : durableNames) {
      for (const auto& [name, inode] : names) {
        auto contents = durableContents.find(inode);
        tree[directory.empty() ? name : directory + "/" + name] =
            contents == durableContents.end() ? std::string() : contents->second;
      }
    }
    return tree;
  }
};

struct PowerLossReport {
  int points = 0;         // calls at which power was lost
  int damagedPoints = 0;  // of those, how many found a file missing or torn
  std::vector<std::string> firstProblems;
  std::vector<std::string> afterCompletion;  // files not new after a completed run
};

// Whether the run flushes what it rewrites (Dos::durable) or nothing.
enum class Flushing { kDurable, kNone };

PowerLossReport LosePowerAtEveryCall(const std::function<bool(const std::string&)>& skipFlush,
                                     Flushing flushing = Flushing::kDurable, const SweepVariant& variant = kFirstBoard) {
  SweepBoard board(nullptr, variant);
  board.durable = flushing == Flushing::kDurable;
  Tree after;
  CountCalls(board, after);
  board.Reset();
  PowerLossReport report;
  DiskModel model(board.root, board.dir.path / "shadow");
  model.skipFlush = skipFlush;
  auto check = [&] {
    Tree lost = support::WithoutRunRecord(model.AfterPowerLoss());
    lost.erase("Dorvane.err");
    const std::vector<std::string> problems = CheckBoardState(board.before, after, lost, board.options);
    ++report.points;
    if (!problems.empty()) {
      ++report.damagedPoints;
      if (report.firstProblems.empty()) report.firstProblems = problems;
    }
  };
  const RunResult result = board.Run(
      [&](dos::IoCall kind, const std::string& hostPath) {
        model.Observe();
        check();
        if (kind == dos::IoCall::kFlush) model.Flushed(hostPath);
        return 0;
      });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.completed);
  model.Observe();
  check();
  // Once the completion is shown, a power loss must not take any of it back.
  Tree lost = support::WithoutRunRecord(model.AfterPowerLoss());
  lost.erase("Dorvane.err");
  for (const auto& [name, bytes] : after) {
    const std::string* found = Find(lost, name);
    if (found == nullptr || *found != bytes) report.afterCompletion.push_back(name);
  }
  return report;
}

class PowerLoss : public ::testing::TestWithParam<SweepVariant> {};

TEST_P(PowerLoss, AtEveryCallNoFileIsMissingOrTornAndACompletedRunIsOnDisk) {
  const PowerLossReport report = LosePowerAtEveryCall(nullptr, Flushing::kDurable, GetParam());
  std::printf("power loss: %d points, %d left files missing or torn; %zu files not on disk after completion\n",
              report.points, report.damagedPoints, report.afterCompletion.size());
  EXPECT_GT(report.points, 100);
  EXPECT_EQ(report.damagedPoints, 0) << Join(report.firstProblems);
  EXPECT_TRUE(report.afterCompletion.empty()) << Join(report.afterCompletion);
}

INSTANTIATE_TEST_SUITE_P(Boards, PowerLoss, ::testing::Values(kFirstBoard, kSecondBoard));

// The model is worth something only if it sees a missing flush.
struct MissingFlush {
  const char* name;
  std::function<bool(const std::string&)> skip;
  Flushing flushing;
  bool torn;  // some point finds a torn file (else only the completed run is not on disk)
};

const MissingFlush kMissingFlushes[] = {
    {.name = "temporary CONFDESC not flushed before its rename",
     .skip = [](const std::string& path) { return Upper(path).ends_with("CONFDESC.$$$"); },
     .flushing = Flushing::kDurable,
     .torn = true},
    {.name = "directory of CONFDESC not flushed after the rename",
     .skip = [](const std::string& path) { return fs::is_directory(path) && path.ends_with("/WC"); },
     .flushing = Flushing::kDurable,
     .torn = false},
    {.name = "no flushes at all", .skip = nullptr, .flushing = Flushing::kNone, .torn = false},
};

class PowerLossModel : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PowerLossModel, NoticesAMissingFlush) {
  const MissingFlush& c = kMissingFlushes[GetParam()];
  SCOPED_TRACE(c.name);
  const PowerLossReport report = LosePowerAtEveryCall(c.skip, c.flushing);
  if (c.torn) {
    EXPECT_GT(report.damagedPoints, 0);
  } else {
    EXPECT_EQ(report.damagedPoints, 0) << Join(report.firstProblems);
  }
  EXPECT_FALSE(report.afterCompletion.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerLossModel, ::testing::Range<std::size_t>(0, std::size(kMissingFlushes)));

// Power lost just before call N, for every N, on a real board: the child
// running the edit makes its board what the disk would hold and dies; a new
// start finishes the run and --undo (after another power loss at N) puts the
// board back, both exactly.
class PowerLossRestart : public Crash {};

void LosePowerAt(SweepBoard& board, std::size_t n) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DiskModel model(board.root, board.dir.path / "shadow");
    std::size_t seen = 0;
    board.Run([&](dos::IoCall kind, const std::string& hostPath) {
      // Inodes need pinning only where a name of theirs can reach the disk.
      if (++seen == n) {
        model.Observe();
        model.LoseUnflushed();
        ::kill(::getpid(), SIGKILL);
      }
      if (kind == dos::IoCall::kFlush) {
        model.Observe();
        model.Flushed(hostPath);
      }
      return 0;
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "call " << n << ": the power stayed on";
  fs::remove_all(board.dir.path / "shadow");
}

TEST_P(PowerLossRestart, AtEveryCallIsFinishedOrUndoneExactly) {
  SweepBoard board(nullptr, Variant());
  Tree after;
  const std::size_t calls = CountCalls(board, after);
  const References references = MakeReferences(board);
  int points = 0;
  RecoveryCounts counts;
  for (std::size_t n = 1 + Shard(); n <= calls; n += kCrashShards) {
    ++points;
    board.Reset();
    LosePowerAt(board, n);
    FinishThenUndo(board, references, n, "power lost", LosePowerAt, counts);
  }
  std::printf("power loss then restart, shard %zu: %d points, %d finished wrongly, %d undone wrongly\n", Shard(),
              points, counts.unfinished, counts.notUndone);
  EXPECT_GT(points, 20);
}

INSTANTIATE_TEST_SUITE_P(Shards, PowerLossRestart,
                         ::testing::Combine(::testing::Values(kFirstBoard, kSecondBoard, kNoUndoRoomBoard, kNoHardLinksBoard),
                                            ::testing::Range<std::size_t>(0, kCrashShards)));

}  // namespace
