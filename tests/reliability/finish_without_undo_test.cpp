// A run that keeps no undo data (too little room for them, or no hard
// links), cut at every call and finished by the next start, with an edit in
// which a moved conference's file takes a deleted conference's number: the
// finish must act only on the files the journal recorded, giving the bytes
// of the uninterrupted run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "reliability/keyed_run.h"

namespace {

using namespace reliability;

struct Mode {
  const char* name;
  SweepVariant board;
  bool undoRoom;
  bool hardLinks;
};

// Host paths with no room for the undo data (a large earlier ALLUSERS.DVN
// takes it, while a deletion still fits), and DOS paths without hard links.
const Mode kModes[] = {
    {.name = "no undo room", .board = kSecondBoard, .undoRoom = false, .hardLinks = true},
    {.name = "no hard links", .board = kFirstBoard, .undoRoom = true, .hardLinks = false},
};

constexpr std::size_t kShards = 4;

class FinishWithoutUndo : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
 protected:
  const Mode& TheMode() const { return kModes[std::get<0>(GetParam())]; }
  std::size_t Shard() const { return std::get<1>(GetParam()); }
};

KeyedRun EditRun(const SweepBoard& board, const Mode& mode) {
  KeyedRun run;
  run.keys = MoveOntoDeletedKeys();
  run.hardLinks = mode.hardLinks;
  if (!mode.undoRoom) {
    const auto users = static_cast<int64_t>(fs::file_size(board.root / "WC" / "USERS" / "ALLUSERS.DAT"));
    run.freeBytes = 2 * users + 1000000;
    // "Process it anyway" without undo data.
    run.keys.insert(std::find(run.keys.begin(), run.keys.end(), screen::kKeyF10) + 1, 'Y');
  }
  return run;
}

void RunKilledAt(SweepBoard& board, const KeyedRun& run, std::size_t n) {
  std::size_t seen = 0;
  RunInKilledChild([&](const Seam& seam) { RunWithKeys(board, run, seam); }, [&] { return ++seen == n; },
                   "call " + std::to_string(n) + ": the run was not killed");
}

TEST_P(FinishWithoutUndo, KilledAtEveryCallThenFinishedGivesTheUninterruptedRun) {
  const Mode& mode = TheMode();
  SweepBoard board(nullptr, mode.board);
  if (!mode.undoRoom) {
    const std::string users = support::ReadFile(board.root / "WC" / "USERS" / "ALLUSERS.DAT");
    support::WriteFile(board.root / "WC" / "USERS" / "ALLUSERS.DVN", users + users);
    board.before = ReadTree(board.root);
  }
  const KeyedRun edit = EditRun(board, mode);

  board.Reset();
  const Tree before = ReadWholeBoard(board.root);
  std::size_t calls = 0;
  const RunResult uninterrupted = RunWithKeys(board, edit, [&](dos::IoCall, const std::string&) {
    ++calls;
    return 0;
  });
  ASSERT_EQ(uninterrupted.exitCode, 0) << uninterrupted.lastScreen;
  ASSERT_TRUE(uninterrupted.completed);
  // The run kept no undo data, and the edit is the one meant: conference 3
  // deleted, so that conference 2's file is renumbered onto its number.
  for (const auto& [name, bytes] : support::ReadTree(board.root))
    ASSERT_FALSE(support::IsRunRecord(name) && name != "WC/DORVANE.JNL") << name << ": undo data kept";
  const Tree processed = ReadWholeBoard(board.root);
  ASSERT_EQ(processed.at("WC/MSGS/MSG003.DAT"), before.at("WC/MSGS/MSG002.DAT"));
  ASSERT_GT(calls, 100u);

  int killed = 0, wrong = 0;
  for (std::size_t n = 1 + Shard(); n <= calls; n += kShards) {
    board.Reset();
    RunKilledAt(board, edit, n);
    ++killed;
    std::vector<std::string> problems;
    if (!JournalLeft(board)) {
      // Cut before its journal took its name: nothing had changed.
      Tree now = ReadWholeBoard(board.root);
      now.erase("WC/DORVANE.JN$");
      problems = Differences(before, now);
    } else if (RunCompleted(board)) {
      problems = Differences(processed, ReadWholeBoard(board.root));
    } else {
      const RunResult finish = RunWithKeys(board, KeyedRun{.keys = kFinishKeys, .hardLinks = mode.hardLinks});
      problems = Differences(processed, ReadWholeBoard(board.root));
      if (finish.exitCode != 0 || !finish.completed)
        problems.push_back("the finish ended with " + std::to_string(finish.exitCode) + "; its screens:\n" +
                           finish.noticeScreens + finish.lastScreen);
    }
    if (!problems.empty()) {
      ++wrong;
      ADD_FAILURE() << mode.name << ", killed at call " << n << ", then finished:\n" << Join(problems);
    }
  }
  std::printf("%s, shard %zu: %d runs killed, %d finished wrongly\n", mode.name, Shard(), killed, wrong);
}

INSTANTIATE_TEST_SUITE_P(Shards, FinishWithoutUndo,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kModes)),
                                            ::testing::Range<std::size_t>(0, kShards)));

}  // namespace
