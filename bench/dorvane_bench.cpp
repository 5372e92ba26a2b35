// dorvane_bench: times the processing of the largest board against plain
// copies of the same files, and reports the peak memory of each run.
// See bench/README.md.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/disk_directories.h"
#include "board/message_moves.h"
#include "board/message_plan.h"
#include "board_builder/board_builder.h"
#include "conferences/check_deletion_space.h"
#include "conferences/load_conf_list.h"
#include "config/read_configuration.h"
#include "dos/host/memory_pool.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "headless_screen/headless.h"
#include "log/action_log.h"
#include "screen/terminal.h"
#include "shell/executor.h"
#include "shell/processing.h"
#include "shell/run.h"
#include "shell/run_state.h"
#include "shell/steps.h"

// Builds synthetic boards, runs the board processing on fresh copies of them and prints the
// medians beside the cost of plain file operations on the same data. main parses the options and
// hands a built master board to Measure, which starts this program again as a child through
// RunInChild, without and then with the journal, and sizes its reference operations by what that
// child reported. The child calls RunProcessing and sends its RunResult back as text, written by
// EncodeResult and read by DecodeResult. Runs change copies of the master, so one master serves a
// whole set of measurements. SettleDisk comes before the timed work so that earlier writes are not
// charged to it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: dorvane_bench [--quick] [--users N,N,...] [--conferences N] [--repetitions N]\n"
    "                     [--flush off|on|both] [--no-terminal] [--terminal-users N] [--work DIR]\n"
    "                     [--realistic MB] [--growth] [--profile N]\n"
    "Builds the largest board, renumbers it with two edits on the headless screen and\n"
    "times every step against cp -r of the board and dd of ALLUSERS.DAT.\n"
    "  --quick            small board (100 conferences, 500 and 2000 users, 3 repetitions)\n"
    "  --users LIST       user counts, comma separated (default 20000,100000)\n"
    "  --conferences N    conferences (default 1000)\n"
    "  --repetitions N    runs of each measurement; medians are shown (default 5)\n"
    "  --flush MODE       off: nothing is flushed; on: Dorvane fsyncs what it rewrites\n"
    "                     and the copies sync the same files; both (default)\n"
    "  --no-terminal      skip the terminal backend run in tmux\n"
    "  --terminal-users N users of the board run through the terminal (default: the first count)\n"
    "  --work DIR         where the boards are made (default: a fresh directory in /tmp)\n"
    "  --realistic MB     grow the message files to about MB megabytes in all (per 1000 conferences):\n"
    "                     MSGnnn.DAT log-uniform over 1 to 8192 in size, .IX a sixteenth of it\n"
    "  --growth           the growth table: the worst edit at 100, 300, 1000 conferences (20,000\n"
    "                     users) and at 2,000, 20,000, 100,000 users (1000 conferences)\n"
    "  --profile N        no references: the journalled run of each edit N times in this\n"
    "                     process (for a profiler), each unit's time printed per run; flushing\n"
    "                     when --flush is on (off for both)\n";

// --- The processing, as the shell runs it after the editor ---

// The units timed, by the names the processing table gives them, then the
// log; and where the journal's own units go when the run is journalled.
std::vector<std::string> UnitNames() {
  // The log is appended by hand because it is not a step of the processing table; its index is
  // therefore the last one, behind the table's steps in their own order.
  std::vector<std::string> names;
  for (const shell::Step& step : shell::ProcessingSteps()) names.push_back(step.Name);
  names.push_back("WriteActionLog");
  return names;
}
// These constants are initialised at start-up in the order they are declared, so kUnits must stay
// above kStepCount and the UnitIndex lookups that read it. A position in kUnits is the step index
// used in StepSeconds, in Measurements and in the "step" lines a child sends; both ends agree on
// it because they are the same program.
const std::vector<std::string> kUnits = UnitNames();
const std::size_t kStepCount = kUnits.size();

// An unknown name gives kStepCount, one past the last index, and no error. RunProcessing relies on
// that to tell the journal's own units from the steps.
std::size_t UnitIndex(std::string_view name) {
  return static_cast<std::size_t>(std::find(kUnits.begin(), kUnits.end(), name) - kUnits.begin());
}
// The literal has to match a name in the processing table: PrintTable indexes the step vectors
// with this value without a range check.
const std::size_t kAllUsersStep = UnitIndex("UpdateAllUsers");
const std::size_t kMessageBaseStep = UnitIndex(shell::kMessageBaseStep);

// The edit decides the reference as well as the run: Measure times a dd into a new file for
// kWorst, and a read and write back in place for kInPlace.
enum class Edit { kWorst, kInPlace };

const char* EditName(Edit edit) {
  return edit == Edit::kWorst
             ? "worst case: last conference to the front, 10 deleted, 10 cleared (ALLUSERS.DAT rewritten)"
             : "no deletion: last conference to the front, 10 cleared (ALLUSERS.DAT in place)";
}

// Every conference changes its number: the last one goes to the front
// (all others +1); with deletions, a block of 10 in the middle goes, so
// every conference behind it moves by -9.
void ApplyEdit(conferences::ConfList& list, Edit edit) {
  // The list must not be empty, since the splice takes the node before its end.
  const int count = static_cast<int>(list.size());
  // Taken before the splice, so byNumber[k] is the conference whose old number is k. The splice
  // relinks the node without copying it, which keeps these pointers good for the marks set below.
  std::vector<conferences::ConfNode*> byNumber;
  for (conferences::ConfNode& node : list) byNumber.push_back(&node);
  list.splice(list.begin(), list, std::prev(list.end()));
  std::set<int> deleted;
  // With 1000 conferences this is 500 to 509. The lowest count that main accepts, 21, gives 10 to
  // 19 and so still leaves out number 20, the last conference, which has just gone to the front.
  if (edit == Edit::kWorst)
    for (int i = 0; i < 10; ++i) deleted.insert(count / 2 + i);
  int cleared = 0;
  for (int i = 1; cleared < 10 && i <= 11; ++i) {
    // Spreads the picks over the list in twelfths. With 1000 conferences the first is 83 and the
    // second 166; the sixth, 500, falls in the deleted block of the worst edit and steps on to
    // 510, so no conference is both deleted and cleared.
    int number = count * i / 12;
    while (deleted.count(number) != 0) ++number;
    // Stops short of the last conference, the one moved to the front. With 21 conferences and the
    // worst edit the sixth pick starts at 10, steps over the deleted block to 20 and ends the
    // loop.
    if (number >= count - 1) break;
    byNumber[static_cast<std::size_t>(number)]->Cleared = true;
    ++cleared;
  }
  // The deleted conferences are marked and stay in the list; the processing that follows works
  // from the marks.
  for (int number : deleted) byNumber[static_cast<std::size_t>(number)]->Deleted = true;
}

// What one run hands back. An empty Error means success. Everything but Units passes from the
// child to the parent as text; Units is left out of EncodeResult, so it is of use only to Profile,
// which runs the processing in its own process.
struct RunResult {
  // Indexed like kUnits. A step that did not run, or did not finish before an error, stays at
  // zero.
  std::vector<double> StepSeconds = std::vector<double>(kStepCount, 0.0);
  double JournalSeconds = 0;  // writing the journal, dropping and keeping undo data
  double PlanSeconds = 0;     // of UpdateMessageBase: working out its moves
  double TotalSeconds = 0;
  std::map<std::string, long> IoCalls;
  long MessageRenames = 0;                            // renames made by UpdateMessageBase
  long MessageDeletes = 0;                            // files it deleted
  std::vector<std::string> Flushed;                   // host paths below the board, relative
  std::vector<std::pair<std::string, double>> Units;  // of a journalled run, in order
  std::string Error;
};

// The position of a name is the value of its dos::IoCall. The assertion below ties the number of
// names to kDelete being the last value, but it cannot see their order, so a new kind needs its
// name at the matching place.
constexpr const char* kIoCallNames[] = {"open",  "create", "read",   "write", "seek",
                                        "flush", "close",  "rename", "link",  "delete"};
constexpr std::size_t kIoCallKinds = std::size(kIoCallNames);
static_assert(static_cast<std::size_t>(dos::IoCall::kDelete) + 1 == kIoCallKinds);

const char* IoCallName(dos::IoCall call) { return kIoCallNames[static_cast<int>(call)]; }

// Loads the board as the run does before the editor, applies the edit and
// times the updaters and the log.
RunResult RunProcessing(const std::string& boardDir, Edit edit, bool durable, screen::Backend& backend,
                        bool journal = false) {
  RunResult result;
  auto state = std::make_unique<shell::RunState>();
  state->ProgramDirectory = boardDir + "/";
  state->Dos.Durable = durable;
  const std::string root = boardDir + "/";
  // Counted by kind as the calls come (a map lookup each would be timed
  // with the run), named in result.IoCalls at the end.
  std::array<long, kIoCallKinds> counts{};
  const auto count = [&counts](dos::IoCall call) { return counts[static_cast<std::size_t>(call)]; };
  // The hook serves as an observer: it counts the call, notes the path if it is a flush, and
  // returns 0 for every call. It runs inside the timed region, hence the plain array.
  state->Dos.Fault = [&result, &root, &counts](dos::IoCall call, const std::string& hostPath) {
    ++counts[static_cast<std::size_t>(call)];
    if (call == dos::IoCall::kFlush) {
      // The path is cut at the board's root because the parent looks it up in the master and then
      // syncs the same file in another copy, neither of which is this directory.
      std::string relative = hostPath.compare(0, root.size(), root) == 0 ? hostPath.substr(root.size()) : hostPath;
      // A flush of the board directory itself leaves nothing after the cut. An empty path would
      // also make DecodeResult skip the line end and take the following line as the path; "."
      // avoids that and still names the directory when joined to a root.
      if (relative.empty()) relative = ".";
      result.Flushed.push_back(relative);
    }
    return 0;
  };
  try {
    // The screen comes first because the calls that follow are given it, and the configuration
    // comes before the two checks that read the settings.
    screen::InitScreen(state->Screen, backend, state->Pool);
    shell::DrawMainScreen(*state);
    if (!config::ReadConfigurationFile(state->Screen, state->Dos, state->ProgramDirectory + config::kConfigName,
                                       state->Settings, state->Board.DeletionsAllowed)) {
      // This and the other refusals return before the clock starts: the times stay zero, the I/O
      // calls are not named, and Error alone tells the caller that there was no run.
      result.Error = "the configuration was refused";
      return result;
    }
    conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
    conferences::LoadConfList(state->Dos, state->Screen, state->Settings, state->Board);
    if (!conferences::ConfListUsable(state->Screen, state->Board)) {
      result.Error = "the conference list was refused";
      return result;
    }
    // Only the worst edit deletes, so only it needs the permission that the checks above left in
    // the board; the other edit goes ahead without it.
    if (edit == Edit::kWorst && !state->Board.DeletionsAllowed) {
      result.Error = "too little disk space for deletions";
      return result;
    }
    ApplyEdit(state->Board.ConfList, edit);
    state->Board.ChangesMade = true;
    // Loading the board has already gone through the hook. Clearing the counts and the flushed
    // paths here limits both to the processing, as the times are.
    counts.fill(0);
    result.Flushed.clear();

    state->Processing = true;
    const Clock::time_point start = Clock::now();
    if (journal) {
      // As the shell processes: journal first, each unit marked done.
      Clock::time_point unitStart = start;
      long renamesBefore = 0, deletesBefore = 0;
      // ProcessBoard calls back with a unit's name, and the time since the previous callback is
      // booked to that unit. The clock is read first and unitStart is set last, so the bookkeeping
      // in between is charged to no unit, though it is part of the total.
      shell::ProcessBoard(*state, [&](std::string_view unit) {
        const double seconds = std::chrono::duration<double>(Clock::now() - unitStart).count();
        const std::size_t index = unit == "log" ? UnitIndex("WriteActionLog") : UnitIndex(unit);
        result.Units.emplace_back(unit, seconds);
        // Steps are assigned, since a step has one slot of its own. Units missing from kUnits
        // share JournalSeconds and are added up there.
        if (index < kStepCount)
          result.StepSeconds[index] = seconds;
        else
          result.JournalSeconds += seconds;
        // The counters run on over the whole run, so the message base's share is the difference
        // from their values at the end of the unit before.
        if (index == kMessageBaseStep) {
          result.MessageRenames = count(dos::IoCall::kRename) - renamesBefore;
          result.MessageDeletes = count(dos::IoCall::kDelete) - deletesBefore;
        }
        renamesBefore = count(dos::IoCall::kRename);
        deletesBefore = count(dos::IoCall::kDelete);
        unitStart = Clock::now();
      });
    } else {
      for (const shell::Step& step : shell::ProcessingSteps()) {
        const std::size_t i = UnitIndex(step.Name);
        const long renamesBefore = count(dos::IoCall::kRename);
        const long deletesBefore = count(dos::IoCall::kDelete);
        const Clock::time_point stepStart = Clock::now();
        if (i == kMessageBaseStep) {
          // The step as its plan and its moves, timed apart.
          const board::MessagePlan plan = board::PlanMessageBase(state->Dos, state->Board.ConfList);
          // stepStart is not reset after the plan, so the step's time below includes it and
          // PlanSeconds is a part of that time, not an addition. PrintTable subtracts it to get
          // the moves alone. The journalled branch does not set it.
          result.PlanSeconds = std::chrono::duration<double>(Clock::now() - stepStart).count();
          board::CarryOutMessagePlan(state->Dos, state->Screen, state->Processing, state->Board.ConfList, plan,
                                     shell::MoveModeOf(*state));
        } else {
          shell::CarryOutStep(*state, step);
        }
        if (i == kMessageBaseStep) {
          result.MessageRenames = count(dos::IoCall::kRename) - renamesBefore;
          result.MessageDeletes = count(dos::IoCall::kDelete) - deletesBefore;
        }
        result.StepSeconds[i] = std::chrono::duration<double>(Clock::now() - stepStart).count();
      }
      // The log is timed even when the settings turn it off; its slot then holds next to nothing.
      const Clock::time_point logStart = Clock::now();
      if (state->Settings.LogActions)
        actionlog::WriteActionLog(state->Dos, state->Screen, state->Processing, state->ProgramDirectory,
                                  state->Board.ConfList, dos::Today());
      result.StepSeconds[UnitIndex("WriteActionLog")] = std::chrono::duration<double>(Clock::now() - logStart).count();
    }
    // This last refresh is in the total but in no step, so the total is a little more than the sum
    // of the parts.
    screen::Refresh(state->Screen, true);
    result.TotalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  } catch (const dos::Error& error) {
    // Steps that had finished keep their times, but the total is still zero, since it is set after
    // the last refresh. The I/O calls made up to the error are named below as after a good run.
    result.Error = dos::Describe(error);
  }
  for (std::size_t kind = 0; kind < kIoCallKinds; ++kind)
    if (counts[kind] != 0) result.IoCalls[IoCallName(static_cast<dos::IoCall>(kind))] = counts[kind];
  return result;
}

// Writes one tagged line per value, which DecodeResult reads back by the tag; a new field needs a
// line in both. The error and the flushed paths take up the rest of their line, so neither may
// contain a line break.
std::string EncodeResult(const RunResult& result) {
  std::ostringstream out;
  // The stream's default of six significant digits would turn 12.3456789 seconds into 12.3457 and
  // lose what the short steps differ by.
  out.precision(9);
  if (!result.Error.empty()) out << "error " << result.Error << "\n";
  for (std::size_t i = 0; i < kStepCount; ++i) out << "step " << i << " " << result.StepSeconds[i] << "\n";
  out << "total " << result.TotalSeconds << "\n";
  out << "journal " << result.JournalSeconds << "\n";
  out << "plan " << result.PlanSeconds << "\n";
  out << "renames " << result.MessageRenames << "\n";
  out << "deletes " << result.MessageDeletes << "\n";
  for (const auto& [name, count] : result.IoCalls) out << "io " << name << " " << count << "\n";
  for (const std::string& path : result.Flushed) out << "flushed " << path << "\n";
  return out.str();
}

// Reads a tag, then what belongs to it. An unknown tag is passed over one word at a time, and a
// value that never came keeps the default of RunResult.
RunResult DecodeResult(const std::string& text) {
  RunResult result;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "error") {
      std::getline(in, result.Error);
      // Error must not stay empty here, because callers take an empty Error as success.
      if (result.Error.empty()) result.Error = "?";
    } else if (word == "step") {
      std::size_t i;
      double seconds;
      in >> i >> seconds;
      // An index past this program's steps is dropped rather than written outside the vector.
      if (i < kStepCount) result.StepSeconds[i] = seconds;
    } else if (word == "total") {
      in >> result.TotalSeconds;
    } else if (word == "journal") {
      in >> result.JournalSeconds;
    } else if (word == "plan") {
      in >> result.PlanSeconds;
    } else if (word == "renames") {
      in >> result.MessageRenames;
    } else if (word == "deletes") {
      in >> result.MessageDeletes;
    } else if (word == "io") {
      std::string name;
      long count;
      in >> name >> count;
      result.IoCalls[name] = count;
    } else if (word == "flushed") {
      std::string path;
      in >> std::ws;
      // Reads to the end of the line, not one word, so that a path with spaces stays whole; the
      // leading blank has been skipped before it.
      std::getline(in, path);
      result.Flushed.push_back(path);
    }
  }
  // EncodeResult always writes its "total" line, so no text at all means that the child ended
  // before it could report.
  if (text.empty()) result.Error = "no result from the child";
  return result;
}

// --- Processes and timing ---

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs a command without a shell; true when it exits with 0.
bool RunCommand(const std::vector<std::string>& args, bool quiet = false) {
  // The pointers refer to the strings in args, which outlive the spawn, and the array must end in
  // a null pointer. args needs at least the program's name, which posix_spawnp looks up in PATH.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirects standard error of the new process only; its standard output stays where this
  // program's goes.
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  // A command ended by a signal counts as failed, like one with another exit code than 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A reference whose command failed would still yield a time, and a wrong ratio with it. The whole
// benchmark therefore ends with status 2 instead of going on.
void RunOrDie(const std::vector<std::string>& args) {
  if (RunCommand(args)) return;
  std::string line;
  for (const std::string& arg : args) line += arg + " ";
  std::cerr << "dorvane_bench: command failed: " << line << "\n";
  std::exit(2);
}

// MaxRssKb comes from the kernel's account of the child, not from the child's own text, so it is
// set even when the result could not be read.
struct ChildRun {
  RunResult Result;
  long MaxRssKb = 0;
};

std::string SelfPath();

// Runs only the processing in a child, a fresh process as the program is
// (this program again, with --run-child), on the headless screen; its
// ru_maxrss is the peak of that run. A fork alone would inherit this
// process's heap, and each page of it that the run writes would first be
// copied.
ChildRun RunInChild(const std::string& boardDir, Edit edit, bool durable, bool journal = false) {
  int ends[2];
  if (pipe(ends) != 0) std::exit(2);
  std::cout.flush();
  // Worked out before the fork, so that the child has little left to do before its exec: arrange
  // the descriptors and fill an array of pointers, without allocating.
  const std::string self = SelfPath();
  const pid_t pid = fork();
  if (pid < 0) std::exit(2);
  if (pid == 0) {
    close(ends[0]);
    // The child's standard output becomes the pipe, which is where RunChild writes its result.
    // _exit leaves without the parent's exit handlers, of which the fork has made a copy.
    if (dup2(ends[1], STDOUT_FILENO) < 0) _exit(2);
    close(ends[1]);
    // main recognises this call by its exact argument count of 6, so an argument added here must
    // be added there too. It compares with "worst", "durable" and "journal"; any other word means
    // the opposite.
    const char* argv[] = {self.c_str(),
                          "--run-child",
                          boardDir.c_str(),
                          edit == Edit::kWorst ? "worst" : "in-place",
                          durable ? "durable" : "-",
                          journal ? "journal" : "-",
                          nullptr};
    execv(self.c_str(), const_cast<char* const*>(argv));
    _exit(2);
  }
  // The parent must give up its own write end: while it is open, the read loop would never see the
  // end of the pipe.
  close(ends[1]);
  // The text is read to its end before the wait. A child with more to say than the pipe holds
  // would block in its write and never exit if the parent waited first.
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child. The figure getrusage keeps for children is the
  // maximum over all that were waited for, which would mix the runs.
  wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.Result = DecodeResult(text);
  run.MaxRssKb = usage.ru_maxrss;
  // Replaces an error that the child may have sent. The times that were decoded are kept, so the
  // caller has to look at Error before trusting them.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.Result.Error = "child ended abnormally";
  return run;
}

// The files of a copy that stand for what a run flushed: a directory or a
// file rewritten in place is itself; a temporary file "X.$$$" is the file
// that took its place (every file of the directory whose name before the
// dot is X).
// Worked out on the master board, relative to it.
std::vector<std::string> FlushedCounterparts(const std::string& master, const std::vector<std::string>& flushed) {
  // A set, because several flushed paths can lead to the same file; it also gives the result a
  // fixed order.
  std::set<std::string> paths;
  for (const std::string& relative : flushed) {
    const fs::path path = fs::path(master) / relative;
    // Directories are flushed in their own right, to make renames and deletions in them last, so
    // they are synced as themselves and not as the files they hold.
    if (fs::is_directory(path)) {
      paths.insert(relative);
      continue;
    }
    if (fs::is_regular_file(path)) {
      paths.insert(relative);  // flushed in place
      continue;
    }
    if (path.extension() != ".$$$") continue;  // a file the run made (the log): no copy has it
    // For a flushed ALLUSERS.$$$ the stem is "allusers", which finds ALLUSERS.DAT in the master
    // and any other file there with that stem. Both sides are lowered because the names may differ
    // in case.
    const std::string stem = dos::AsciiLowerText(path.stem().string());
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path()))
      if (entry.is_regular_file() && dos::AsciiLowerText(entry.path().stem().string()) == stem)
        paths.insert(fs::relative(entry.path(), master).string());
  }
  return {paths.begin(), paths.end()};
}

// Syncs the files in one sync(1) call.
void SyncFiles(const std::string& dir, const std::vector<std::string>& relative) {
  // sync without a file argument would write out every file system, and the reference would be
  // charged for it.
  if (relative.empty()) return;
  std::vector<std::string> args = {"sync"};
  for (const std::string& path : relative) args.push_back(dir + "/" + path);
  RunOrDie(args);
}

// Waits until the file system holding path has written its dirty pages
// (the page cache stays warm).
void SettleDisk(const std::string& path) { RunOrDie({"sync", "-f", path}); }

// Goes by the name alone, in either case: MSG001.DAT and origin.anything are taken, MSG001.BAK is
// not. What stands between "msg" and the extension is not looked at.
bool IsMessageFile(const std::string& name) {
  const std::string lower = dos::AsciiLowerText(name);
  if (lower.rfind("origin.", 0) == 0) return true;
  if (lower.rfind("msg", 0) != 0) return false;
  for (const char* extension : {".dat", ".dia", ".ix", ".crc"}) {
    const std::size_t length = std::strlen(extension);
    if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) return true;
  }
  return false;
}

// A rename or an unlink changes the directory and not the file's data, so it is the directory that
// has to be synced. One that cannot be opened is passed over.
void FlushDirectories(const std::set<std::string>& directories) {
  for (const std::string& directory : directories) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
}

// The message-base files of a board, sorted.
std::vector<std::string> MessageFiles(const std::string& board) {
  // Directory iteration has no fixed order. Sorting gives the same sequence for each copy of a
  // board, which MessageLimit's choice of files and GrowMessageFiles' drawn sizes both depend on.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board)) {
    if (entry.is_regular_file() && IsMessageFile(entry.path().filename().string()))
      names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The least the message-base step can cost: as many renames as the step
// made, each file of the board's message directories renamed once with
// rename(2) (a second time round when there are more renames than files),
// then as many unlinks as it made; the directories flushed after when
// flush is set. Returns the seconds of the renames and of the unlinks.
std::pair<double, double> MessageLimit(const std::string& board, long renames, long unlinks, bool flush) {
  std::vector<std::string> names = MessageFiles(board);
  std::set<std::string> directories;
  for (const std::string& name : names) directories.insert(fs::path(name).parent_path().string());
  // The moves are worked out in full before the clock starts, so that only the system calls are
  // timed. The renames change the board for good, and the caller must not use it for anything else
  // afterwards.
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<std::string> current = names;
  for (long i = 0; i < renames && !names.empty(); ++i) {
    // current holds the latest name of each file, so a second round starts from where the first
    // ended. Five renames over the files a, b and c give a~, b~, c~, then a~~ and b~~.
    std::string& at = current[static_cast<std::size_t>(i) % names.size()];
    std::string to = at + "~";
    moves.emplace_back(at, to);
    at = to;
  }
  Clock::time_point start = Clock::now();
  for (const auto& [from, to] : moves) ::rename(from.c_str(), to.c_str());
  if (flush) FlushDirectories(directories);
  const double renameSeconds = Seconds(start);
  // A board cannot lose more files than it has, and a negative count is taken as none, since the
  // conversion to an unsigned type would make it huge.
  const std::size_t count = std::min<std::size_t>(current.size(), static_cast<std::size_t>(std::max(0L, unlinks)));
  start = Clock::now();
  // Takes the files from the end of the list by their names after the renames, as the old ones are
  // gone.
  for (std::size_t i = 0; i < count; ++i) ::unlink(current[current.size() - 1 - i].c_str());
  if (flush) FlushDirectories(directories);
  return {renameSeconds, Seconds(start)};
}

// The least rewriting ALLUSERS.DAT can cost: a copy through user space
// (dd bs=1M) when it is written anew, each MB read and written back in
// place otherwise; synced when flush is set. Returns the seconds.
double UsersLimit(const std::string& usersFile, const std::string& copyPath, bool anew, bool flush) {
  // In the first case copyPath is created or overwritten from usersFile. In the second usersFile
  // is not read at all: copyPath must already be a full copy, because the open below does not
  // create it.
  const Clock::time_point start = Clock::now();
  if (anew) {
    RunOrDie({"dd", "if=" + usersFile, "of=" + copyPath, "bs=1M", "status=none"});
    if (flush) RunOrDie({"sync", copyPath});
    return Seconds(start);
  }
  const int fd = ::open(copyPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<char> buffer(1 << 20);
  off_t at = 0;
  // Explicit offsets read and write the same megabyte without moving a file position. The loop
  // ends at the end of the file, on an error or on a short write.
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n <= 0) break;
    if (::pwrite(fd, buffer.data(), static_cast<std::size_t>(n), at) != n) break;
    at += n;
  }
  if (flush) ::fsync(fd);
  ::close(fd);
  return Seconds(start);
}

// ALLUSERS.DAT copied through a 1 MB buffer, each megabyte's room set
// aside (fallocate, the length left to the writes) before it is written;
// synced when flush is set. Returns the seconds.
double ReservedCopy(const std::string& usersFile, const std::string& copyPath, bool flush) {
  const Clock::time_point start = Clock::now();
  const int in = ::open(usersFile.c_str(), O_RDONLY | O_CLOEXEC);
  // O_EXCL refuses an existing file, since overwriting one would reuse disk room it already has.
  // The caller has to remove the last copy first.
  const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (in >= 0 && out >= 0) {
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n <= 0) break;
      ::fallocate(out, FALLOC_FL_KEEP_SIZE, at, n);
      if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
      at += n;
    }
    if (flush) ::fsync(out);
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return Seconds(start);
}

// A copy of the master board: its DORVANE.CFG maps the drive to the copy.
void CopyBoard(const std::string& master, const std::string& copy) {
  // The target must not exist: cp -r would put the board inside an existing directory instead of
  // making it the copy.
  RunOrDie({"cp", "-r", master, copy});
  std::ifstream in(copy + "/DORVANE.CFG", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  // The configuration names the master's path, and without this change a run on the copy would
  // work on the master. The search goes on behind the text just put in; if the new path contained
  // the old one, starting at the same place would never end.
  for (std::size_t at = config.find(master); at != std::string::npos; at = config.find(master, at + copy.size()))
    config.replace(at, master.size(), copy);
  std::ofstream(copy + "/DORVANE.CFG", std::ios::binary | std::ios::trunc) << config;
}

// Takes its argument by value, as it sorts it and the callers still need their order by
// repetition. An even number gives the mean of the middle two, so 1, 2, 3 and 10 give 2.5; no
// values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- The benchmark ---

struct Options {
  std::vector<int> Users = {20000, 100000};
  int Conferences = 1000;
  int Repetitions = 5;
  // A full set of tables is made for each entry. Profile flushes only when this holds nothing but
  // true.
  std::vector<bool> FlushModes = {false, true};
  bool Terminal = true;
  // Negative means not given, since 0 is a count that can be asked for; main then takes the first
  // entry of Users.
  int TerminalUsers = -1;
  // Empty until main has made a directory or taken the one given; from then on an absolute path.
  std::string Work;
  std::vector<Edit> Edits = {Edit::kWorst, Edit::kInPlace};
  int RealisticMb = 0;  // message files grown to about this many MB in all
  bool Growth = false;
  int ProfileRuns = 0;  // --profile
};

builder::BoardOptions LargestBoard(const Options& options, int users) {
  builder::BoardOptions board;
  board.Conferences = options.Conferences;
  board.Users = users;
  // The heading that main prints states this number as fixed text, so the two have to be changed
  // together.
  board.SecurityLevels = 100;
  board.AllMessageFiles = true;
  board.Mailers = board.AreasFile = board.Tnet = board.TnetFile = board.Tomcat = true;
  board.Sort = board.Log = true;
  return board;
}

// One table's figures. Except for the step vectors, whose first index is the step, a vector's
// index is the repetition, and Spread, Sums and Differences pair vectors by it; a repetition that
// failed must still add its entry everywhere. The rename, delete and I/O counts are those of the
// last run without the journal.
struct Measurements {
  std::vector<std::vector<double>> Steps = std::vector<std::vector<double>>(kStepCount);
  std::vector<double> Totals, CopyBoard, CopyUsers, RenamesAlone, UnlinksAlone;
  // With the journal ALLUSERS.DAT is written anew even where the run
  // without rewrites it in place (the old file is kept for the undo): its
  // part of that run's L is the dd, and L the sum with it.
  std::vector<double> JournalCopyUsers, JournalLimits;
  // Not part of L: the same copy made in this process with each
  // megabyte's disk room set aside before it is written, as Dorvane sets
  // aside each batch's.
  std::vector<double> ReservedCopyUsers;
  std::vector<double> Limits;  // per repetition: users copy + renames + unlinks
  long MessageDeletes = 0;
  std::vector<double> JournalledTotals, JournalUnits;  // the same run with its journal
  std::vector<std::vector<double>> JournalledSteps = std::vector<std::vector<double>>(kStepCount);
  std::vector<double> Plans;  // UpdateMessageBase working out its moves
  long MessageRenames = 0;
  // The highest over all repetitions, with the journal and without.
  long MaxRssKb = 0;
  std::map<std::string, long> IoCalls;
  std::vector<std::string> Errors;
};

std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.1f", seconds * 1000);
  return text;
}

// The lowest and highest of the ratios of one repetition, "(0.91-1.10 over 5)".
std::string Spread(const std::vector<double>& values, const std::vector<double>& references) {
  // Compares what was measured in the same repetition. Values 12 and 10 against references 8 and
  // 10 give the ratios 1.50 and 1.00, while the fastest of each side, which may come from
  // different repetitions, gives 10 / 8 = 1.25.
  double lowest = 0, highest = 0;
  // Noise on a shared machine only ever adds time: the fastest repetition
  // of each side is the estimate least touched by it.
  double fastest = 0, fastestReference = 0;
  std::size_t count = 0;
  for (std::size_t rep = 0; rep < values.size() && rep < references.size(); ++rep) {
    // A reference of zero stands for one that could not be timed or had nothing to do; its
    // repetition is left out and the printed count drops with it.
    if (references[rep] <= 0) continue;
    const double ratio = values[rep] / references[rep];
    lowest = count == 0 ? ratio : std::min(lowest, ratio);
    highest = count == 0 ? ratio : std::max(highest, ratio);
    fastest = count == 0 ? values[rep] : std::min(fastest, values[rep]);
    fastestReference = count == 0 ? references[rep] : std::min(fastestReference, references[rep]);
    ++count;
  }
  char text[96];
  std::snprintf(text, sizeof text, "  [%.2f-%.2f in %zu reps; fastest of each %.2f]", lowest, highest, count,
                fastest / fastestReference);
  // With no usable repetition the last quotient above is 0 / 0, so the formatted text is dropped
  // for an empty string.
  return count == 0 ? std::string() : text;
}

std::vector<double> Sums(const std::vector<double>& first, const std::vector<double>& second) {
  std::vector<double> sums;
  for (std::size_t rep = 0; rep < first.size() && rep < second.size(); ++rep) sums.push_back(first[rep] + second[rep]);
  return sums;
}

// Subtracted repetition by repetition, so that Spread sees the moves of a run against the
// references of that same repetition.
std::vector<double> Differences(const std::vector<double>& first, const std::vector<double>& second) {
  std::vector<double> differences;
  for (std::size_t rep = 0; rep < first.size() && rep < second.size(); ++rep)
    differences.push_back(first[rep] - second[rep]);
  return differences;
}

std::string Ratio(double value, double reference) {
  char text[32];
  // Covers a median of zero, for example renames of a board where none were made, without dividing
  // by it.
  if (reference <= 0) return "      -";
  std::snprintf(text, sizeof text, "%7.2fx", value / reference);
  return text;
}

void PrintTable(const Measurements& m, Edit edit, bool flush, int users, uint64_t usersBytes) {
  // The denominator of the first ratio column. It includes the sync of the copied files when flush
  // is on.
  const double board = Median(m.CopyBoard);
  const double userCopy = Median(m.CopyUsers);
  std::cout << "\n== " << users << " users (ALLUSERS.DAT " << usersBytes / 1000000.0 << " MB), flush "
            << (flush ? "on" : "off") << "\n   edit: " << EditName(edit) << "\n";
  for (const std::string& error : m.Errors) std::cout << "   ERROR: " << error << "\n";
  std::cout << "   step                  median ms   / cp -r board\n";
  for (std::size_t i = 0; i < kStepCount; ++i)
    std::cout << "   " << std::left << std::setw(20) << kUnits[i] << std::right << Ms(Median(m.Steps[i])) << "   "
              << Ratio(Median(m.Steps[i]), board) << "\n";
  std::cout << "   " << std::left << std::setw(20) << "total processing" << std::right << Ms(Median(m.Totals)) << "   "
            << Ratio(Median(m.Totals), board) << "   (target <= 1.50x)\n";
  const double journalled = Median(m.JournalledTotals);
  std::cout << "   " << std::left << std::setw(20) << "with the journal" << std::right << Ms(journalled) << "   "
            << Ratio(journalled, board) << "   (" << Ratio(journalled, Median(m.Totals))
            << " of the run without; journal, drop and keep " << Ms(Median(m.JournalUnits)) << " ms)\n";
  std::cout << "   " << std::left << std::setw(20) << "cp -r board" << std::right << Ms(board) << "\n";
  // The limit is the median of each repetition's sum, not the sum of the medians shown above it,
  // so the rows need not add up. A copy of 1, 2, 9 with renames of 5, 1, 2 gives sums of 6, 3, 11
  // and so 6, while the two medians make 4.
  const double renames = Median(m.RenamesAlone), unlinks = Median(m.UnlinksAlone), limit = Median(m.Limits);
  std::cout << "   limit L, in the same repetitions (median of the sums):\n";
  std::cout << "   " << std::left << std::setw(20)
            << (edit == Edit::kWorst ? "  dd ALLUSERS.DAT" : "  ALLUSERS.DAT r/w") << std::right << Ms(userCopy)
            << "   " << Ratio(userCopy, board)
            << (edit == Edit::kWorst ? "   (dd bs=1M, written anew)\n" : "   (read and written back in place, 1 MB)\n");
  std::cout << "   " << std::left << std::setw(20) << "  renames" << std::right << Ms(renames) << "   "
            << Ratio(renames, board) << "   (" << m.MessageRenames
            << " with rename(2), as many as UpdateMessageBase made)\n";
  std::cout << "   " << std::left << std::setw(20) << "  unlinks" << std::right << Ms(unlinks) << "   "
            << Ratio(unlinks, board) << "   (" << m.MessageDeletes << ")\n";
  std::cout << "   " << std::left << std::setw(20) << "  L" << std::right << Ms(limit) << "   " << Ratio(limit, board)
            << "\n";
  const double journalLimit = Median(m.JournalLimits);
  // For the worst edit both runs write ALLUSERS.DAT anew and share one limit, so these two rows
  // would repeat the ones above.
  if (edit != Edit::kWorst) {
    std::cout << "   " << std::left << std::setw(20) << "  dd ALLUSERS.DAT" << std::right
              << Ms(Median(m.JournalCopyUsers)) << "   " << Ratio(Median(m.JournalCopyUsers), board)
              << "   (dd bs=1M: the journalled run writes it anew, keeping the old one for the undo)\n";
    std::cout << "   " << std::left << std::setw(20) << "  L with the journal" << std::right << Ms(journalLimit)
              << "   " << Ratio(journalLimit, board) << "\n";
  }
  std::cout << "   not in L: " << std::left << std::setw(10) << "copy" << std::right << Ms(Median(m.ReservedCopyUsers))
            << "   " << Ratio(Median(m.ReservedCopyUsers), board)
            << "   (ALLUSERS.DAT anew, 1 MB at a time, each MB's room set aside first)\n";
  const std::vector<double> renamesAndUnlinks = Sums(m.RenamesAlone, m.UnlinksAlone);
  std::cout << "   total processing / L:              " << Ratio(Median(m.Totals), limit) << "   (target <= 1.20x)"
            << Spread(m.Totals, m.Limits) << "\n";
  std::cout << "   with the journal / its L:          " << Ratio(journalled, journalLimit) << "   (target <= 1.20x)"
            << Spread(m.JournalledTotals, m.JournalLimits) << "\n";
  std::cout << "   UpdateMessageBase / renames+unlinks:" << Ratio(Median(m.Steps[kMessageBaseStep]), renames + unlinks)
            << "   (target <= 1.15x)\n";
  // Here the plan's median is taken from the step's median, while the spread further down uses the
  // differences within each repetition, so the two can disagree slightly.
  const double plan = Median(m.Plans);
  std::cout << "     of which its plan " << Ms(plan) << " ms, its moves "
            << Ms(Median(m.Steps[kMessageBaseStep]) - plan)
            << " ms:" << Ratio(Median(m.Steps[kMessageBaseStep]) - plan, renames + unlinks) << " of renames+unlinks\n";
  std::cout << "       spread: step" << Spread(m.Steps[kMessageBaseStep], renamesAndUnlinks) << ", moves"
            << Spread(Differences(m.Steps[kMessageBaseStep], m.Plans), renamesAndUnlinks) << "\n";
  std::cout << "   UpdateAllUsers / its part of L:    " << Ratio(Median(m.Steps[kAllUsersStep]), userCopy)
            << "   (target <= 1.15x)" << Spread(m.Steps[kAllUsersStep], m.CopyUsers) << "\n";
  // The same two steps in the journalled run: its message base moves the
  // deleted files aside, and its ALLUSERS.DAT is always written anew.
  std::cout << "   with the journal, UpdateMessageBase / renames+unlinks:"
            << Ratio(Median(m.JournalledSteps[kMessageBaseStep]), renames + unlinks)
            << Spread(m.JournalledSteps[kMessageBaseStep], renamesAndUnlinks) << "\n";
  std::cout << "   with the journal, UpdateAllUsers / its part of L:     "
            << Ratio(Median(m.JournalledSteps[kAllUsersStep]), Median(m.JournalCopyUsers))
            << Spread(m.JournalledSteps[kAllUsersStep], m.JournalCopyUsers) << "\n";
  std::cout << "   with the journal, UpdateAllUsers / the copy not in L: "
            << Ratio(Median(m.JournalledSteps[kAllUsersStep]), Median(m.ReservedCopyUsers))
            << Spread(m.JournalledSteps[kAllUsersStep], m.ReservedCopyUsers) << "\n";
  std::cout << "   peak RSS of the processing:    " << m.MaxRssKb / 1024.0 << " MB   (target <= 16 MB)\n";
  std::cout << "   I/O calls per run:";
  for (const auto& [name, count] : m.IoCalls) std::cout << " " << name << " " << count;
  std::cout << "\n";
  std::cout.flush();
}

// A file that cannot be read counts as 0 bytes and raises no exception.
uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

// One table's totals, for the growth table.
struct Summary {
  int Users;
  ::Edit Edit;
  bool Flush;
  double Total, Journalled, Limit, JournalLimit, CopyBoard;
};

// For each flush mode and edit, repeats the run, the journalled run and the references, prints a
// table and adds one Summary. The references must follow the run, because its renames, deletions
// and flushed files decide what they do. The master has to lie under options.Work, on the same
// file system as the copies, and is not changed.
void Measure(const Options& options, const std::string& master, int users, std::vector<Summary>& summaries) {
  const std::string usersFile = builder::UserHostDir(master) + "ALLUSERS.DAT";
  const std::string run = options.Work + "/run";
  const std::string copy = options.Work + "/copy";
  const std::string userCopy = options.Work + "/ALLUSERS.copy";
  for (bool flush : options.FlushModes) {
    for (Edit edit : options.Edits) {
      Measurements m;
      std::vector<std::string> lastSynced;
      for (int rep = 0; rep < options.Repetitions; ++rep) {
        // Fresh board for the run, outside the timed region; it also warms
        // the page cache for the copies.
        fs::remove_all(run);
        CopyBoard(master, run);
        // The copy's dirty pages go to disk now, not while a run is timed.
        SettleDisk(run);
        ChildRun child = RunInChild(run, edit, flush);
        // A failed run still adds its times below, so that the vectors stay of equal length; the
        // error is printed above the table they end up in.
        if (!child.Result.Error.empty()) m.Errors.push_back(child.Result.Error);
        for (std::size_t i = 0; i < kStepCount; ++i) m.Steps[i].push_back(child.Result.StepSeconds[i]);
        m.Totals.push_back(child.Result.TotalSeconds);
        m.Plans.push_back(child.Result.PlanSeconds);
        m.MaxRssKb = std::max(m.MaxRssKb, child.MaxRssKb);
        m.IoCalls = child.Result.IoCalls;
        fs::remove_all(run);

        // The same run with its journal, on a fresh copy.
        CopyBoard(master, run);
        SettleDisk(run);
        const ChildRun journalled = RunInChild(run, edit, flush, true);
        if (!journalled.Result.Error.empty()) m.Errors.push_back("with the journal: " + journalled.Result.Error);
        m.JournalledTotals.push_back(journalled.Result.TotalSeconds);
        m.JournalUnits.push_back(journalled.Result.JournalSeconds);
        for (std::size_t i = 0; i < kStepCount; ++i) m.JournalledSteps[i].push_back(journalled.Result.StepSeconds[i]);
        m.MaxRssKb = std::max(m.MaxRssKb, journalled.MaxRssKb);
        fs::remove_all(run);

        // The copies sync the same files that the run flushed.
        fs::remove_all(copy);
        SettleDisk(master);
        // Resolved on the master because the run's board has been removed, and because the
        // temporary names it flushed have counterparts only among the files as they were before
        // the run.
        const std::vector<std::string> toSync = FlushedCounterparts(master, child.Result.Flushed);
        // The sync belongs to the timed part: with flush on, the run has paid for its own flushing
        // too.
        Clock::time_point start = Clock::now();
        RunOrDie({"cp", "-r", master, copy});
        if (flush) SyncFiles(copy, toSync);
        lastSynced = toSync;
        m.CopyBoard.push_back(Seconds(start));
        // The copy has been timed and now serves as the board for the renames. Its pages are
        // written out first so that they do not slow the directory work.
        SettleDisk(copy);
        const auto [renameSeconds, unlinkSeconds] =
            MessageLimit(copy, child.Result.MessageRenames, child.Result.MessageDeletes, flush);
        m.RenamesAlone.push_back(renameSeconds);
        m.UnlinksAlone.push_back(unlinkSeconds);
        m.MessageRenames = child.Result.MessageRenames;
        m.MessageDeletes = child.Result.MessageDeletes;
        fs::remove_all(copy);

        fs::remove(userCopy);
        const bool anew = edit == Edit::kWorst;
        // Reading and writing back in place needs a file to start from, made here outside the
        // timed part. The SettleDisk after it covers this copy too, as it lies on the master's
        // file system.
        if (!anew) RunOrDie({"cp", usersFile, userCopy});
        SettleDisk(master);
        // The copy is synced only if the run really flushed ALLUSERS.DAT; otherwise the reference
        // would pay for something the run did not do.
        const bool usersFlushed =
            std::find(toSync.begin(), toSync.end(), fs::relative(usersFile, master).string()) != toSync.end();
        m.CopyUsers.push_back(UsersLimit(usersFile, userCopy, anew, flush && usersFlushed));
        m.Limits.push_back(m.CopyUsers.back() + renameSeconds + unlinkSeconds);
        fs::remove(userCopy);
        if (!anew) {
          SettleDisk(master);
          m.JournalCopyUsers.push_back(UsersLimit(usersFile, userCopy, true, flush && usersFlushed));
          fs::remove(userCopy);
        } else {
          // The worst edit has already been timed with the dd that the journalled run is held
          // against, so the figure is used again.
          m.JournalCopyUsers.push_back(m.CopyUsers.back());
        }
        m.JournalLimits.push_back(m.JournalCopyUsers.back() + renameSeconds + unlinkSeconds);
        fs::remove(userCopy);
        SettleDisk(master);
        m.ReservedCopyUsers.push_back(ReservedCopy(usersFile, userCopy, flush && usersFlushed));
        fs::remove(userCopy);
      }
      PrintTable(m, edit, flush, users, FileSize(usersFile));
      summaries.push_back({users, edit, flush, Median(m.Totals), Median(m.JournalledTotals), Median(m.Limits),
                           Median(m.JournalLimits), Median(m.CopyBoard)});
      if (flush) {
        std::cout << "   synced in the copy (" << lastSynced.size() << "):";
        for (const std::string& path : lastSynced) std::cout << " " << path;
        std::cout << "\n";
      }
    }
  }
}

// Grows the message-base files to sizes a used board has: MSGnnn.DAT
// log-uniform over a range of 1 to 8192, .IX a sixteenth of it, the others
// as built; about totalMb MB in all. Returns the bytes, and the smallest
// and largest MSGnnn.DAT.
struct Grown {
  // All three count the bytes added, not those the files already held.
  uint64_t Total = 0, Smallest = 0, Largest = 0;
};
Grown GrowMessageFiles(const std::string& board, int totalMb) {
  // A fixed seed and the sorted names give the same board the same sizes each time, so that
  // results from different days can be compared.
  std::mt19937_64 random(16);
  std::vector<std::pair<std::string, double>> sizes;
  double sum = 0;
  for (const std::string& name : MessageFiles(board)) {
    const std::string lower = dos::AsciiLowerText(fs::path(name).filename().string());
    const bool dat = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dat") == 0;
    if (!dat) continue;
    // Drawing the exponent evenly makes each doubling of size equally likely: a draw of 0 gives
    // 4096 bytes, one of 0.5 about 371,000, one near 1 about 33.5 million. The scale below changes
    // these figures but not their ratios.
    const double size = 4096.0 * std::pow(8192.0, std::uniform_real_distribution<double>(0, 1)(random));
    sizes.emplace_back(name, size);
    sum += size * (1 + 1.0 / 16);
  }
  // Brings the drawn sizes to the total asked for, the sixteenth for the .IX files included. If
  // they add up to 4000 MB and 2000 are wanted, the scale is 0.5.
  const double scale = sum > 0 ? totalMb * 1e6 / sum : 0;
  std::vector<char> block(1 << 20);
  for (char& c : block) c = static_cast<char>(random());
  Grown grown;
  grown.Smallest = UINT64_MAX;
  uint64_t& total = grown.Total;
  auto grow = [&](const std::string& path, uint64_t bytes) {
    // Appends, so that what the builder wrote stays at the head of the file. A large size is
    // written as the same block over and over.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (uint64_t left = bytes; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, block.size()));
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    total += bytes;
  };
  for (const auto& [name, size] : sizes) {
    const auto bytes = static_cast<uint64_t>(size * scale);
    grow(name, bytes);
    grown.Smallest = std::min(grown.Smallest, bytes);
    grown.Largest = std::max(grown.Largest, bytes);
    // Drops the three letters of the extension and follows the case of its last one: msg001.dat
    // leads to msg001.ix, MSG001.DAT to MSG001.IX.
    std::string ix = name.substr(0, name.size() - 3);
    ix += name.back() == 't' ? "ix" : "IX";
    // Opening for append would create a missing file and so add one the board was not built with.
    if (fs::exists(ix)) grow(ix, bytes / 16);
  }
  return grown;
}

std::string GrownText(const Grown& grown) {
  std::ostringstream out;
  out << "message files grown by " << grown.Total / 1e6 << " MB in all (MSGnnn.DAT from " << grown.Smallest / 1e3
      << " KB to " << grown.Largest / 1e6 << " MB, log-uniform; .IX a sixteenth of it)";
  return out.str();
}

// --- The terminal backend in tmux against the headless screen ---

// The terminal without the exploding effect's pauses: they are a fixed
// cost of each window, not processing.
struct WithoutPauses : screen::Backend {
  explicit WithoutPauses(screen::Backend& terminal) : Terminal(terminal) {}
  void Present(const screen::CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) override {
    Terminal.Present(cells, cursorVisible, cursorX, cursorY, force);
  }
  int ReadKey() override { return Terminal.ReadKey(); }
  void DiscardPendingKeys() override { Terminal.DiscardPendingKeys(); }
  void Delay(int /*milliseconds*/) override {}
  uint8_t StartAttribute() const override { return Terminal.StartAttribute(); }
  // Held by reference and not owned, so the terminal has to outlive this wrapper; in TerminalChild
  // both are in one block, with the wrapper declared second.
  screen::Backend& Terminal;
};

// The child end: run in a tmux pane, writes its result to a file.
int TerminalChild(const std::string& boardDir, Edit edit, const std::string& resultPath) {
  dos::ReserveWorkingMemory();  // as the program does at its start
  // The block closes the terminal before the result file appears. RunInTmux kills the tmux server
  // as soon as it sees that file.
  std::string text;
  {
    std::unique_ptr<screen::TerminalBackend> terminal = screen::OpenTerminal();
    if (terminal == nullptr) {
      text = "error no terminal\n";
    } else {
      WithoutPauses backend(*terminal);
      text = EncodeResult(RunProcessing(boardDir, edit, false, backend));
    }
  }
  // The waiting parent goes by the file's existence. Written under another name and renamed when
  // complete, the result can never be found half written.
  const std::string temporary = resultPath + ".part";
  std::ofstream(temporary) << text;
  fs::rename(temporary, resultPath);
  return 0;
}

// Asks the system for the path of the running program, since the name it was started by need not
// lead back to it. If the link cannot be read, the bare program name is returned.
std::string SelfPath() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("dorvane_bench") : self.string();
}

RunResult RunInTmux(const std::string& boardDir, Edit edit, const std::string& work) {
  // A socket of its own means a tmux server of its own: the configuration below is sure to be
  // read, and the kill-server at the end leaves other sessions alone.
  const std::string socket = "dorvane-bench-" + std::to_string(getpid());
  const std::string config = work + "/tmux.conf";
  const std::string resultPath = work + "/terminal.result";
  // The status line would take one of the 25 rows from the program, and the history would cost
  // tmux work that the screen does not need.
  std::ofstream(config) << "set -g status off\nset -g history-limit 0\n";
  // A result left by the last repetition would end the wait at once and be read as this one's.
  fs::remove(resultPath);
  // tmux passes this text to a shell, so the paths are quoted to stay one argument each. With the
  // program's name it makes the five arguments by which main knows this mode.
  const std::string command = "'" + SelfPath() + "' --terminal-child '" + boardDir + "' " +
                              (edit == Edit::kWorst ? "worst" : "inplace") + " '" + resultPath + "'";
  RunOrDie({"tmux", "-L", socket, "-f", config, "new-session", "-d", "-x", "80", "-y", "25", command});
  // The session is detached, so the command above returns at once and the end has to be polled
  // for. After 600 seconds the loop gives up; the file is then missing and DecodeResult reports
  // that no result came.
  const Clock::time_point start = Clock::now();
  while (!fs::exists(resultPath) && Seconds(start) < 600) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The session has usually ended with its command already.
  RunCommand({"tmux", "-L", socket, "kill-server"}, true);
  std::ifstream in(resultPath);
  std::stringstream text;
  text << in.rdbuf();
  return DecodeResult(text.str());
}

void MeasureTerminal(const Options& options, const std::string& master, int users) {
  const std::string run = options.Work + "/run";
  std::vector<double> headless, terminal;
  std::vector<std::string> errors;
  for (int rep = 0; rep < options.Repetitions; ++rep) {
    fs::remove_all(run);
    CopyBoard(master, run);
    SettleDisk(run);
    ChildRun child = RunInChild(run, Edit::kWorst, false);
    if (!child.Result.Error.empty()) errors.push_back("headless: " + child.Result.Error);
    headless.push_back(child.Result.TotalSeconds);
    fs::remove_all(run);
    CopyBoard(master, run);
    SettleDisk(run);
    // The total is taken inside the child, around the processing, so starting tmux and the polling
    // interval do not count.
    RunResult result = RunInTmux(run, Edit::kWorst, options.Work);
    if (!result.Error.empty()) errors.push_back("terminal: " + result.Error);
    terminal.push_back(result.TotalSeconds);
    fs::remove_all(run);
  }
  std::cout << "\n== terminal backend in tmux (80 x 25) against headless, " << users
            << " users, worst-case edit, flush off, exploding pauses off\n";
  for (const std::string& error : errors) std::cout << "   ERROR: " << error << "\n";
  std::cout << "   headless total  " << Ms(Median(headless)) << " ms\n";
  std::cout << "   terminal total  " << Ms(Median(terminal)) << " ms   " << Ratio(Median(terminal), Median(headless))
            << "   (target <= 1.10x)" << Spread(terminal, headless) << "\n";
  std::cout.flush();
}

// Accepts numbers from 0 to 10,000,000 parted by commas; "500,,2000" and "5x" are refused. The
// list is cleared first and may be partly filled on failure, which is harmless as main then ends
// with the usage text.
bool ParseUsers(const std::string& text, std::vector<int>& users) {
  users.clear();
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 0 || n > 10000000) return false;
    users.push_back(static_cast<int>(n));
  }
  return !users.empty();
}

// Compares as long before narrowing to int, so a number too large for int is refused and not cut.
// Text with no digits or with something behind them is refused too, and value then keeps what it
// had.
bool ParseCount(const char* text, int& value, long lowest, long highest) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < lowest || n > highest) return false;
  value = static_cast<int>(n);
  return true;
}

}  // namespace

// --profile: the journalled run alone, in this process so that a
// profiler attached to it sees the run's own calls; each unit's time.
int Profile(const Options& options) {
  dos::ReserveWorkingMemory();
  const std::string master = options.Work + "/board-profile";
  const std::string run = options.Work + "/run";
  builder::BuildBoard(master, LargestBoard(options, options.Users.front()));
  // True only for --flush on. Both modes, which is also the default, count as off here.
  const bool durable = options.FlushModes == std::vector<bool>{true};
  for (Edit edit : options.Edits) {
    std::cout << "\n== " << options.Users.front() << " users, " << EditName(edit) << ", with the journal, flush "
              << (durable ? "on" : "off") << " (ms)\n";
    for (int rep = 0; rep < options.ProfileRuns; ++rep) {
      // Removed by a separate process, so that walking and deleting the board does not show up
      // among the calls of the process being profiled.
      RunOrDie({"rm", "-rf", run});
      CopyBoard(master, run);
      SettleDisk(run);
      screen::HeadlessBackend backend;
      backend.KeepUnforcedFrames = false;  // as the terminal backend throttles
      const RunResult result = RunProcessing(run, edit, durable, backend, true);
      if (!result.Error.empty()) std::cout << "   ERROR: " << result.Error << "\n";
      std::cout << "   total " << Ms(result.TotalSeconds) << ":";
      for (const auto& [unit, seconds] : result.Units) std::cout << " " << unit << " " << seconds * 1000;
      std::cout << "\n";
    }
  }
  RunOrDie({"rm", "-rf", run});
  fs::remove_all(master);
  return 0;
}

// The child end of RunInChild: the result on standard output.
int RunChild(const std::string& boardDir, Edit edit, bool durable, bool journal) {
  // Done before the screen and the board take memory, so that the peak the parent reads belongs to
  // a run set up like the program's.
  dos::ReserveWorkingMemory();  // as the program does at its start
  screen::HeadlessBackend backend;
  backend.KeepUnforcedFrames = false;  // as the terminal backend throttles
  // Standard output is the pipe to the parent. Anything else printed there by the child would be
  // read as part of the result.
  std::cout << EncodeResult(RunProcessing(boardDir, edit, durable, backend, journal));
  std::cout.flush();
  // A result that could not be written fully gives status 2, which RunInChild turns into an error
  // instead of using shortened text.
  return std::cout ? 0 : 2;
}

int main(int argc, char** argv) {
  // The two child modes are tested before the options and need their exact number of arguments.
  if (argc == 6 && std::string_view(argv[1]) == "--run-child")
    return RunChild(argv[2], std::string_view(argv[3]) == "worst" ? Edit::kWorst : Edit::kInPlace,
                    std::string_view(argv[4]) == "durable", std::string_view(argv[5]) == "journal");
  if (argc == 5 && std::string_view(argv[1]) == "--terminal-child")
    return TerminalChild(argv[2], std::string_view(argv[3]) == "worst" ? Edit::kWorst : Edit::kInPlace, argv[4]);

  Options options;
  bool usersGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option whose value is missing or refused fails its condition in the chain below, matches
    // no other branch and ends in the bad argument message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--quick") {
      // A --users list wins over --quick in either order. The other two values are simply set, so
      // --conferences 300 counts after --quick but becomes 100 before it.
      if (!usersGiven) options.Users = {500, 2000};
      options.Conferences = 100;
      options.Repetitions = 3;
    } else if (arg == "--users" && hasValue && ParseUsers(argv[i + 1], options.Users)) {
      usersGiven = true;
      ++i;
    } else if (arg == "--conferences" && hasValue && ParseCount(argv[i + 1], options.Conferences, 21, 1000)) {
      ++i;
    } else if (arg == "--repetitions" && hasValue && ParseCount(argv[i + 1], options.Repetitions, 1, 1000)) {
      ++i;
    } else if (arg == "--terminal-users" && hasValue && ParseCount(argv[i + 1], options.TerminalUsers, 0, 10000000)) {
      ++i;
    } else if (arg == "--flush" && hasValue) {
      // The value is taken here, ahead of the check, because the mode is judged inside the branch
      // and a wrong one ends the program at once.
      const std::string_view mode = argv[++i];
      if (mode == "off")
        options.FlushModes = {false};
      else if (mode == "on")
        options.FlushModes = {true};
      else if (mode == "both")
        options.FlushModes = {false, true};
      else {
        std::cerr << kUsage;
        return 2;
      }
    } else if (arg == "--realistic" && hasValue && ParseCount(argv[i + 1], options.RealisticMb, 1, 100000)) {
      ++i;
    } else if (arg == "--profile" && hasValue && ParseCount(argv[i + 1], options.ProfileRuns, 1, 100000)) {
      ++i;
    } else if (arg == "--growth") {
      options.Growth = true;
    } else if (arg == "--no-terminal") {
      options.Terminal = false;
    } else if (arg == "--work" && hasValue) {
      options.Work = argv[++i];
    } else {
      std::cerr << "dorvane_bench: bad argument: " << arg << "\n" << kUsage;
      return 2;
    }
  }

  // Only a directory made here is removed at the end. One given with --work stays, though the
  // boards built in it are removed after use.
  bool ownWork = false;
  if (options.Work.empty()) {
    char pattern[] = "/tmp/dorvane-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::cerr << "dorvane_bench: cannot make a work directory\n";
      return 2;
    }
    options.Work = pattern;
    ownWork = true;
  }
  fs::create_directories(options.Work);
  // The path goes into the boards' configuration, where CopyBoard searches for it, and to the
  // child processes, so it must not depend on a current directory.
  options.Work = fs::absolute(options.Work).string();

  std::cout << "dorvane_bench: " << std::thread::hardware_concurrency() << " cores (nproc), " << options.Conferences
            << " conferences, 100 security levels, every mail program file, " << options.Repetitions
            << " repetitions, medians; page cache warm\n";
  if (options.Growth) {
    // The worst edit at 100, 300 and 1000 conferences, then at 2,000,
    // 20,000 and 100,000 users.
    const std::pair<int, int> sizes[] = {{100, 20000}, {300, 20000}, {1000, 20000}, {1000, 2000}, {1000, 100000}};
    std::vector<std::pair<int, Summary>> rows;
    // Takes over the repetitions and flush modes, but the conferences and users come from the
    // table above, whatever was asked for.
    Options growth = options;
    growth.Edits = {Edit::kWorst};
    for (const auto& [conferences, users] : sizes) {
      growth.Conferences = conferences;
      const std::string master = options.Work + "/board-growth";
      builder::BuildBoard(master, LargestBoard(growth, users));
      std::cout << "\n-- " << conferences << " conferences, " << users << " users";
      // The size is given per 1000 conferences, so 500 MB becomes 150 at 300 conferences; the
      // division rounds down.
      if (options.RealisticMb > 0)
        std::cout << ", " << GrownText(GrowMessageFiles(master, options.RealisticMb * conferences / 1000));
      std::cout << "\n";
      std::vector<Summary> summaries;
      Measure(growth, master, users, summaries);
      // Measure adds one summary per flush mode, so with both modes the five sizes give ten rows.
      for (const Summary& summary : summaries) rows.emplace_back(conferences, summary);
      fs::remove_all(master);
    }
    std::cout << "\n== growth: the worst edit, medians in ms\n"
              << "   confs    users  flush   total  journal        L   cp -r  total/L journal/L\n";
    for (const auto& [conferences, row] : rows) {
      char line[200];
      std::snprintf(line, sizeof line, "   %5d %8d  %-5s %7.1f  %7.1f  %7.1f %7.1f  %6.2fx  %6.2fx\n", conferences,
                    row.Users, row.Flush ? "on" : "off", row.Total * 1000, row.Journalled * 1000, row.Limit * 1000,
                    row.CopyBoard * 1000, row.Total / row.Limit, row.Journalled / row.JournalLimit);
      std::cout << line;
    }
    if (ownWork) fs::remove_all(options.Work);
    // --growth takes precedence: with it, --profile and the terminal runs are not reached.
    return 0;
  }
  if (options.ProfileRuns > 0) {
    const int status = Profile(options);
    if (ownWork) fs::remove_all(options.Work);
    return status;
  }
  std::vector<int> terminalUsers = {options.TerminalUsers >= 0 ? options.TerminalUsers : options.Users.front()};
  for (int users : options.Users) {
    const std::string master = options.Work + "/board-" + std::to_string(users);
    const Clock::time_point built = Clock::now();
    builder::BuildBoard(master, LargestBoard(options, users));
    std::cout << "\nboard of " << users << " users built in " << Seconds(built) << " s\n";
    if (options.RealisticMb > 0) std::cout << GrownText(GrowMessageFiles(master, options.RealisticMb)) << "\n";
    std::vector<Summary> summaries;
    Measure(options, master, users, summaries);
    // Uses the board already built for this count before it is removed. Measure has worked on
    // copies, so it is still as it was.
    if (options.Terminal && users == terminalUsers.front()) MeasureTerminal(options, master, users);
    fs::remove_all(master);
  }
  // Reached when the count for the terminal is not among the measured ones, so that a board has to
  // be built for it alone.
  if (options.Terminal &&
      std::find(options.Users.begin(), options.Users.end(), terminalUsers.front()) == options.Users.end()) {
    const std::string master = options.Work + "/board-" + std::to_string(terminalUsers.front());
    builder::BuildBoard(master, LargestBoard(options, terminalUsers.front()));
    MeasureTerminal(options, master, terminalUsers.front());
    fs::remove_all(master);
  }
  if (ownWork) fs::remove_all(options.Work);
  return 0;
}
