// The whole run under I/O faults: call N of a clean run fails, once and from
// N on, for every N and the errno values that lead to different ends; and
// memory runs out at each allocation of the pool. Every run must end
// through its error report with nothing lost, or (where a failure is to be
// passed over) end as the clean run does.
#include <cerrno>
#include <cstdio>

#include "dos/run_time_error.h"
#include "reliability/reliability_fixture.h"

namespace {

using namespace reliability;

struct Call {
  dos::IoCall kind;
  std::string path;
  bool processing;  // the updaters had begun
};

const char* KindName(dos::IoCall kind) {
  static const char* const kNames[] = {"open", "create", "read",   "write", "seek",
                                       "flush", "close", "rename", "link",  "delete"};
  return kNames[static_cast<int>(kind)];
}

// The clean run: its calls in order and the board it leaves.
struct CleanRun {
  std::vector<Call> calls;
  Tree after;
  Tree whole;  // with the undo data
  std::size_t allocations = 0;
};

CleanRun RunClean(SweepBoard& board) {
  CleanRun clean;
  board.Reset();
  const RunResult result = board.Run(
      [&](dos::IoCall kind, const std::string& path) {
        clean.calls.push_back({kind, path, board.running->Processing});
        return 0;
      },
      [&](std::size_t) {
        ++clean.allocations;
        return false;
      });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.completed);
  clean.after = ReadTree(board.root);
  clean.after.erase("Dorvane.err");
  clean.whole = ReadWholeBoard(board.root);
  return clean;
}

constexpr int kRunTimeCodes[] = {dos::kFileNotFound, dos::kPathNotFound, dos::kAccessDenied,
                                 dos::kReadError,    dos::kWriteError,   dos::kFileNotOpen, dos::kHeapOverflow};

constexpr const char* kNoticeEnd = " Press any key when finished.....";

bool IsRunTimeCode(int code) {
  return std::find(std::begin(kRunTimeCodes), std::end(kRunTimeCodes), code) != std::end(kRunTimeCodes);
}

Tree WithoutErrorFile(Tree tree) {
  tree.erase("Dorvane.err");
  return tree;
}

// Where the failing call of a faulted run was.
struct FaultPoint {
  bool beforeProcessing = false;
  // A call the run passes over (deleting a message-base file), so that the
  // run may also end as the clean one did.
  bool passOver = false;
};

// What is wrong with the end of one faulted run; empty when it is right.
std::vector<std::string> JudgeRun(const SweepBoard& board, const CleanRun& clean, const RunResult& result,
                                  const FaultPoint& point) {
  const bool beforeProcessing = point.beforeProcessing, passOver = point.passOver;
  std::vector<std::string> problems;
  const Tree now = WithoutErrorFile(ReadTree(board.root));
  if (board.descriptorsAfter != board.descriptorsBefore)
    problems.push_back("descriptors open: " + std::to_string(board.descriptorsBefore) + " before, " +
                       std::to_string(board.descriptorsAfter) + " after");
  if (result.exitCode == 0) {
    if (!passOver) problems.push_back("ended as if nothing had failed");
    for (const auto& [name, bytes] : clean.after) {
      const std::string* current = Find(now, name);
      if (current == nullptr || *current != bytes) problems.push_back(name + ": not as the clean run leaves it");
    }
  } else if (result.exitCode == 1) {
    const bool fatal = result.lastScreen.find("See DORVANE.ERR for error message!") != std::string::npos &&
                       support::ReadFile(board.root / "Dorvane.err").find("  Error opening: ") != std::string::npos;
    const bool noConfiguration = result.lastScreen.find("Error!!!!!") != std::string::npos;
    if (!fatal && !noConfiguration) problems.push_back("exit code 1 without a fatal error report");
  } else if (IsRunTimeCode(result.exitCode)) {
    // The notice may scroll inside a step's window: its last line stays.
    if (result.noticeScreens.find(kNoticeEnd) == std::string::npos)
      problems.push_back("run-time error " + std::to_string(result.exitCode) + " without its notice");
  } else {
    problems.push_back("exit code " + std::to_string(result.exitCode));
  }
  if (result.exitCode != 0 && result.completed) problems.push_back("completion shown, yet ended with an error");
  if (beforeProcessing && now != WithoutErrorFile(board.before) && result.exitCode != 0)
    problems.push_back("a file changed although processing had not begun");
  for (const std::string& problem : CheckBoardState(board.before, clean.after, now, board.options))
    problems.push_back(problem);
  return problems;
}

// The number a failing call on an open file ends the run with; 0 for the
// calls whose end depends on where they are made (opening, renaming).
int ExpectedCode(dos::IoCall kind) {
  switch (kind) {
    case dos::IoCall::kRead:
    case dos::IoCall::kSeek: return dos::kReadError;
    case dos::IoCall::kWrite:
    case dos::IoCall::kFlush:
    case dos::IoCall::kClose: return dos::kWriteError;
    default: return 0;
  }
}

// Whether only call N fails, or every call from N on.
enum class Failing { kOnce, kFromThenOn };

struct FaultKind {
  int error;
  Failing failing;
  std::vector<dos::IoCall> kinds;  // the calls it is injected at (all when empty)
  SweepVariant board = kFirstBoard;
};

const FaultKind kFaultKinds[] = {
    {EIO, Failing::kOnce, {}},
    {EIO, Failing::kFromThenOn, {}},
    {EIO, Failing::kOnce, {}, kSecondBoard},
    {EIO, Failing::kFromThenOn, {}, kSecondBoard},
    {ENOSPC, Failing::kOnce, {dos::IoCall::kWrite, dos::IoCall::kFlush, dos::IoCall::kClose, dos::IoCall::kCreate,
                              dos::IoCall::kLink, dos::IoCall::kRename}},
    {ENOSPC, Failing::kFromThenOn, {dos::IoCall::kWrite, dos::IoCall::kFlush, dos::IoCall::kClose}},
    {EACCES, Failing::kOnce, {dos::IoCall::kOpen, dos::IoCall::kCreate, dos::IoCall::kDelete, dos::IoCall::kRename,
                              dos::IoCall::kLink}},
    {ENOENT, Failing::kOnce, {dos::IoCall::kOpen, dos::IoCall::kRename, dos::IoCall::kDelete}},
};

std::string ErrorName(int error) {
  switch (error) {
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EACCES: return "EACCES";
    case ENOENT: return "ENOENT";
    default: return std::to_string(error);
  }
}

// A message-base file that the run takes away (a deleted or cleared
// conference's): failing to move it aside is passed over, as failing to
// delete it is.
bool RemovedByRun(const SweepBoard& board, const CleanRun& clean, const std::string& hostPath) {
  if (!IsMessageFile(hostPath)) return false;
  const std::string* old = Find(board.before, fs::relative(hostPath, board.root).string());
  if (old == nullptr) return false;
  for (const auto& [name, bytes] : clean.after)
    if (IsMessageFile(name) && bytes == *old) return false;
  return true;
}

class FaultSweep : public ::testing::TestWithParam<std::size_t> {};

// One test per fault kind, so the sweeps run side by side.
TEST_P(FaultSweep, EveryCallFailing) {
  const FaultKind& fault = kFaultKinds[GetParam()];
  const bool fromThenOn = fault.failing == Failing::kFromThenOn;
  SweepBoard board(nullptr, fault.board);
  const CleanRun clean = RunClean(board);
  ASSERT_GT(clean.calls.size(), 100u);
  ASSERT_LT(clean.calls.size(), 1000u);

  int swept = 0, wrong = 0;
  for (std::size_t n = 1; n <= clean.calls.size(); ++n) {
    const Call& call = clean.calls[n - 1];
    if (!fault.kinds.empty() && std::find(fault.kinds.begin(), fault.kinds.end(), call.kind) == fault.kinds.end())
      continue;
    board.Reset();
    std::size_t seen = 0;
    const RunResult result = board.Run([&](dos::IoCall kind, const std::string&) {
      ++seen;
      if (seen == n || (fromThenOn && seen > n)) {
        if (fault.kinds.empty() || std::find(fault.kinds.begin(), fault.kinds.end(), kind) != fault.kinds.end())
          return fault.error;
      }
      return 0;
    });
    const bool passOver = !fromThenOn && (call.kind == dos::IoCall::kDelete || call.kind == dos::IoCall::kRename) &&
                          RemovedByRun(board, clean, call.path);
    std::vector<std::string> problems = JudgeRun(board, clean, result, {.beforeProcessing = !call.processing, .passOver = passOver});
    // Started again with the fault gone, a run that had begun is finished.
    if (result.exitCode != 0 && JournalLeft(board) && !RunCompleted(board))
      for (const std::string& problem : RestartAndCompare(board, Restart::kFinish, clean.whole))
        problems.push_back("started again: " + problem);
    // A failing call on an open file has its own number (a later failure
    // of the error report itself may take over when every call fails).
    const int expected = ExpectedCode(call.kind);
    if (!fromThenOn && expected != 0 && result.exitCode != expected)
      problems.push_back("run-time error " + std::to_string(result.exitCode) + ", not " + std::to_string(expected));
    ++swept;
    if (!problems.empty()) {
      ++wrong;
      ADD_FAILURE() << "call " << n << " (" << KindName(call.kind) << " " << call.path << ") failing with "
                    << ErrorName(fault.error) << (fromThenOn ? " from there on" : " once") << ", exit "
                    << result.exitCode << ":\n"
                    << Join(problems);
    }
  }
  std::printf("fault sweep %s%s%s: %zu calls, %d fault points swept, %d ended wrongly\n", ErrorName(fault.error).c_str(),
              fromThenOn ? " from N on" : " once", fault.board.dosPaths ? "" : " (second board)", clean.calls.size(),
              swept, wrong);
  EXPECT_GT(swept, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep, ::testing::Range<std::size_t>(0, std::size(kFaultKinds)));

// Interrupted calls are repeated: a run in which every call is interrupted
// first (once, and three times) ends exactly as the clean run.
TEST(FaultSweepInterrupted, EveryCallInterruptedIsRepeated) {
  SweepBoard board;
  const CleanRun clean = RunClean(board);
  for (int interruptions : {1, 3}) {
    SCOPED_TRACE(interruptions);
    board.Reset();
    int pending = interruptions;
    std::size_t asked = 0;
    const RunResult result = board.Run([&](dos::IoCall, const std::string&) {
      ++asked;
      if (pending > 0) {
        --pending;
        return EINTR;
      }
      pending = interruptions;
      return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(asked, clean.calls.size() * static_cast<std::size_t>(interruptions + 1));
    EXPECT_EQ(WithoutErrorFile(ReadTree(board.root)), clean.after);
    EXPECT_EQ(board.descriptorsAfter, board.descriptorsBefore);
  }
}

// Short reads and writes are carried on: with every system call moving at
// most a few bytes, the run ends exactly as the clean run.
TEST(FaultSweepInterrupted, ShortReadsAndWritesAreCarriedOn) {
  SweepBoard board;
  const CleanRun clean = RunClean(board);
  for (std::size_t chunk : {1u, 7u, 4093u}) {
    SCOPED_TRACE(chunk);
    board.Reset();
    board.ioChunk = chunk;
    const RunResult result = board.Run(nullptr);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(WithoutErrorFile(ReadTree(board.root)), clean.after);
  }
}

// Memory runs out at allocation M of the pool (once, and from M on): the
// run-time error for exhausted memory, or, where the run has a way round
// (a window before processing), an end with nothing or everything done.
TEST(FaultSweepMemory, EveryAllocationFailing) {
  SweepBoard board;
  const CleanRun clean = RunClean(board);
  ASSERT_GT(clean.allocations, 10u);
  int swept = 0, wrong = 0;
  for (bool fromOn : {false, true}) {
    for (std::size_t m = 1; m <= clean.allocations; ++m) {
      board.Reset();
      std::size_t seen = 0;
      const RunResult result = board.Run(nullptr, [&](std::size_t) {
        ++seen;
        return seen == m || (fromOn && seen > m);
      });
      const Tree now = WithoutErrorFile(ReadTree(board.root));
      std::vector<std::string> problems = CheckBoardState(board.before, clean.after, now, board.options);
      const bool untouched = now == WithoutErrorFile(board.before);
      if (result.exitCode == dos::kHeapOverflow) {
        if (result.noticeScreens.find(kNoticeEnd) == std::string::npos) problems.push_back("no notice");
      } else if (result.exitCode == 0 || result.exitCode == 1) {
        if (!untouched && now != clean.after) problems.push_back("ended without error, partly processed");
      } else {
        problems.push_back("exit code " + std::to_string(result.exitCode));
      }
      if (board.descriptorsAfter != board.descriptorsBefore) problems.push_back("descriptors left open");
      ++swept;
      if (!problems.empty()) {
        ++wrong;
        ADD_FAILURE() << "allocation " << m << (fromOn ? " on" : " once") << ", exit " << result.exitCode << ":\n"
                      << Join(problems);
      }
    }
  }
  std::printf("memory sweep: %zu allocations, %d fault points swept, %d ended wrongly\n", clean.allocations, swept,
              wrong);
}

}  // namespace
