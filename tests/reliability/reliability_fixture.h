// A sample board with every file switched on, run through the whole program
// on the headless screen with a fixed edit, and the check of what a run
// that ended early may leave behind: every file old or new (per record for
// the files rewritten in place), the old contents never lost, leftovers
// only of the kinds an interrupted run leaves.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "conferences/layouts.h"
#include "shell/run_state.h"
#include "dos/dos.h"
#include "dos/host/file_holders.h"
#include "headless_screen/headless.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace reliability {

namespace fs = std::filesystem;

using Tree = support::FileTree;

// The board's own files, without the record a run keeps for finishing and
// undoing it (checked by the tests that finish and undo runs).
inline Tree ReadTree(const fs::path& root) { return support::WithoutRunRecord(support::ReadTree(root)); }

struct TempDirectory {
  fs::path path;
  TempDirectory() {
    // A memory file system where there is one: the sweeps flush hundreds of
    // times, and a flush there costs nothing.
    std::error_code error;
    const bool memory = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
    std::string pattern = std::string(memory ? "/dev/shm" : "/tmp") + "/dorvane-reliability-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDirectory() { support::RemoveTree(path); }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
};

// Makes the directory hold exactly the tree (directories of the tree kept).
inline void WriteTree(const fs::path& root, const Tree& tree) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : tree) {
    fs::create_directories((root / name).parent_path());
    support::WriteFile(root / name, bytes);
  }
}

// Descriptors this process has open.
inline int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the one opendir holds
}

inline std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// The board of the sweeps: small, so a run makes a few hundred I/O calls,
// with every mail program file and the log switched on.
inline builder::BoardOptions SweepBoardOptions() {
  builder::BoardOptions options;
  options.Conferences = 8;
  options.Users = 5;
  options.SecurityLevels = 3;
  options.Mailers = options.AreasFile = options.Tnet = options.TnetFile = options.Tomcat = true;
  options.Sort = true;
  options.Log = true;
  return options;
}

// What the sweeps' edit deletes: nothing, conference 7, or conference 3
// (two rows down in the list's two columns), so that the conferences
// behind it move down and the file of conference 2 takes the deleted
// conference's number.
enum class Deletion { kNone, kConference7, kConference3 };

// Conference 5 in front of 2, the deletion, 0 cleared, then F10; spare keys
// for the completion window or a notice.
inline std::deque<int> EditKeys(Deletion deletion = Deletion::kConference7) {
  using namespace screen;
  std::deque<int> keys = {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeySpace, kKeyUp, kKeyUp,
                          AltKey('I'), kKeyHome};
  for (int down = 0; down < (deletion == Deletion::kConference3 ? 2 : 7); ++down) keys.push_back(kKeyDown);
  for (int key : std::initializer_list<int>{deletion != Deletion::kNone ? AltKey('D') : kKeyDown, kKeyHome,
                                            AltKey('C'), kKeyF10, ' ', ' ', ' '})
    keys.push_back(key);
  return keys;
}

// The boards of the sweeps. The first: DOS paths on a mapped drive, a log
// left by an earlier run, an edit with a deletion (ALLUSERS.DAT rewritten
// through ALLUSERS.$$$). The second: host paths, no log yet, no deletion
// (ALLUSERS.DAT rewritten in place). The third is the second with too
// little room on the disk for the undo data: the run is confirmed without
// them, and ALLUSERS.DAT is rewritten in place through its pre-image. The
// fourth is the first on a file system without hard links: the run goes on
// without undo data, and its edit moves a file onto a deleted conference's
// number.
struct SweepVariant {
  bool dosPaths = true;    // false: host paths
  bool earlierLog = true;  // a log an earlier run left
  Deletion deletion = Deletion::kConference7;
  bool undoRoom = true;    // room on the disk for the undo data
  bool hardLinks = true;   // false: every link refused (EPERM)
  bool KeepsUndo() const { return undoRoom && hardLinks; }
};
inline constexpr SweepVariant kFirstBoard = {};
inline constexpr SweepVariant kSecondBoard = {.dosPaths = false, .earlierLog = false, .deletion = Deletion::kNone};
inline constexpr SweepVariant kNoUndoRoomBoard = {
    .dosPaths = false, .earlierLog = false, .deletion = Deletion::kNone, .undoRoom = false};
inline constexpr SweepVariant kNoHardLinksBoard = {.deletion = Deletion::kConference3, .hardLinks = false};

// A board's name in the names of the tests it is a parameter of.
inline void PrintTo(const SweepVariant& variant, std::ostream* out) {
  static const char* const kDeletions[] = {"no deletion", "7 deleted", "3 deleted"};
  *out << (variant.dosPaths ? "DOS paths" : "host paths") << (variant.earlierLog ? ", earlier log" : "") << ", "
       << kDeletions[static_cast<int>(variant.deletion)] << (variant.undoRoom ? "" : ", no undo room")
       << (variant.hardLinks ? "" : ", no hard links");
}

// The log as earlier runs left it: a block, then an end-of-file mark.
inline const std::string kEarlierLog = "An earlier run's block\r\n\x1A";

struct RunResult {
  int exitCode = -1;
  bool completed = false;  // the completion window was shown
  std::string lastScreen;  // every row of the screen as the run left it
  std::string noticeScreens;  // every screen shown at a key wait
  std::string lastWords;      // what the program prints once it has ended
};

// Records the screen at every key wait.
struct SweepBackend : screen::HeadlessBackend {
  const screen::Screen* screen = nullptr;
  std::string waits;
  int ReadKey() override {
    if (screen != nullptr)
      for (int y = 1; y <= screen::kRows; ++y) waits += screen::RowText(*screen, y) + "\n";
    return HeadlessBackend::ReadKey();
  }
};

using Seam = std::function<int(dos::IoCall, const std::string&)>;
using PoolSeam = std::function<bool(std::size_t)>;

// A board in a fresh directory that is the program's directory and the
// current directory while it runs.
struct SweepBoard {
  TempDirectory dir;
  fs::path root;
  builder::BoardOptions options = SweepBoardOptions();
  SweepVariant variant;
  Tree before;
  // The run's state while a run is under way (for seams that ask whether
  // processing has begun).
  const shell::RunState* running = nullptr;
  // Bytes per read or write system call for the runs (0: no limit).
  std::size_t ioChunk = 0;
  // Descriptors open before and after the last run.
  int descriptorsBefore = 0, descriptorsAfter = 0;

  // The next runs start again on what an earlier one left: this answers
  // the window that offers finishing (or the undo) and the completion.
  bool restart = false;
  bool undo = false;  // --undo
  // The disk is too full for the undo data: Y to the window that says so.
  bool confirmWithoutUndo = false;
  // For the next runs, in place of the keys above: keys of the test's own,
  // the room the run sees on the disk, links refused (EPERM).
  std::optional<std::deque<int>> keys;
  std::optional<int64_t> freeBytes;
  bool refuseLinks = false;

  // The runs look through /proc for other processes holding the board's
  // files; off, they find none (nothing else knows the sweeps' boards).
  bool scanHolders = false;

  // The runs flush what they rewrite (Dos::durable).
  bool durable = true;

  // Run before the directory goes (a file system mounted on it, say).
  std::function<void()> beforeRemoval;

  // prepare: called on the empty board directory before the board is built.
  explicit SweepBoard(const std::function<void(SweepBoard&)>& prepare = nullptr, const SweepVariant& kind = {})
      : root(dir.path / "board"), variant(kind) {
    options.DosPaths = variant.dosPaths;
    fs::create_directories(root);
    try {
      if (prepare) prepare(*this);
      builder::BuildBoard(root.string(), options);
      if (variant.earlierLog) support::WriteFile(root / "DORVANE.LOG", kEarlierLog);
      before = ReadTree(root);
    } catch (...) {
      if (beforeRemoval) beforeRemoval();
      throw;
    }
  }
  ~SweepBoard() {
    if (beforeRemoval) beforeRemoval();
  }
  SweepBoard(const SweepBoard&) = delete;
  SweepBoard& operator=(const SweepBoard&) = delete;

  void Reset() { WriteTree(root, before); }

  RunResult Run(const Seam& fault, const PoolSeam& poolFault = nullptr) {
    RunResult result;
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    descriptorsBefore = OpenDescriptors();
    {
      SweepBackend backend;
      shell::RunState state;
      state.Dos.Durable = durable;
      state.Dos.IoChunk = ioChunk;
      screen::InitScreen(state.Screen, backend, state.Pool);
      backend.screen = &state.Screen;
      backend.Keys = restart || undo ? std::deque<int>{'Y', ' ', ' '} : EditKeys(variant.deletion);
      if (keys) {
        backend.Keys = *keys;
        state.Dos.FreeBytes = freeBytes;
      } else if (!variant.undoRoom) {
        // Room for the user file once (deletions are refused, which the
        // first key answers), not for its undo data too.
        state.Dos.FreeBytes = static_cast<int64_t>(fs::file_size(root / "WC" / "USERS" / "ALLUSERS.DAT")) + 1;
        if (!restart && !undo) backend.Keys.push_front(' ');
      }
      if (!keys && (!variant.undoRoom || confirmWithoutUndo) && !restart && !undo)
        backend.Keys.insert(std::find(backend.Keys.begin(), backend.Keys.end(), screen::kKeyF10) + 1, 'Y');
      state.UndoRequested = undo;
      state.ProgramDirectory = root.string() + "/";
      state.Dos.Fault = fault;
      if (!variant.hardLinks || refuseLinks)
        state.Dos.Fault = [fault](dos::IoCall kind, const std::string& hostPath) {
          const int answer = fault ? fault(kind, hostPath) : 0;
          return answer == 0 && kind == dos::IoCall::kLink ? EPERM : answer;
        };
      state.Pool.Fault = poolFault;
      if (!scanHolders) state.Dos.HolderScan = [](const std::vector<std::string>&) { return dos::HolderScan{}; };
      running = &state;
      result.exitCode = shell::RunDorvane(state);
      // The seams end with the run: nothing after it is a call of the run's.
      state.Dos.Fault = nullptr;
      state.Pool.Fault = nullptr;
      for (int y = 1; y <= screen::kRows; ++y) result.lastScreen += screen::RowText(state.Screen, y) + "\n";
      result.noticeScreens = backend.waits;
      for (const std::string& line : state.LastWords) result.lastWords += line + "\n";
      result.completed = backend.waits.find("Process is complete!") != std::string::npos;
      running = nullptr;
    }
    descriptorsAfter = OpenDescriptors();
    fs::current_path(previous);
    return result;
  }
};

// Runs run in a child process that is killed (SIGKILL) at the first I/O
// call for which killNow answers true; the test fails, saying why (what),
// when the child ends in any other way.
inline void RunInKilledChild(const std::function<void(const Seam&)>& run, const std::function<bool()>& killNow,
                             const std::string& what) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    run([&](dos::IoCall, const std::string&) {
      if (killNow()) ::kill(::getpid(), SIGKILL);
      return 0;
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
}

// ---- What a run that ended at any point may leave ------------------------

inline std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }
inline std::string DirectoryPart(const std::string& path) { return fs::path(path).parent_path().string(); }
inline std::string Stem(const std::string& path) {
  std::string name = FileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

inline bool IsMessageFile(const std::string& path) {
  const std::string name = Upper(FileName(path));
  return name.rfind("MSG", 0) == 0 || name.rfind("ORIGIN.", 0) == 0 || name.rfind("ORIG$$.", 0) == 0;
}

// The temporary name of a message-base file between the two passes.
inline std::string MessageTemporaryName(const std::string& path) {
  const std::string directory = DirectoryPart(path);
  const std::string name = Upper(FileName(path));
  std::string temporary;
  if (name.rfind("ORIGIN.", 0) == 0) {
    temporary = "ORIG$$." + name.substr(7);
  } else {
    static const std::map<std::string, std::string> kExtensions = {
        {".DAT", ".$AT"}, {".DIA", ".$IA"}, {".IX", ".$X"}, {".CRC", ".$RC"}};
    const std::size_t dot = name.rfind('.');
    auto extension = kExtensions.find(name.substr(dot));
    if (extension == kExtensions.end()) return {};
    temporary = name.substr(0, dot) + extension->second;
  }
  return directory.empty() ? temporary : directory + "/" + temporary;
}

// Record length of a file rewritten in place, 0 for the others.
inline std::size_t InPlaceRecordSize(const std::string& path, const builder::BoardOptions& options) {
  const std::string name = Upper(FileName(path));
  if (name == "MAKEWILD.DAT") return conferences::makewild::kRecordSize;
  if (name == "NODEINFO.DAT") return conferences::nodeinfo::kRecordSize;
  if (name == "SECLEVEL.DAT") return conferences::seclevel::kRecordSize;
  if (name == "ALLUSERS.DAT") return conferences::allusers::RecordLength(options.Conferences);
  return 0;
}

inline const std::string* Find(const Tree& tree, const std::string& path) {
  auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

// The name in a tree spelt like path without regard to case.
inline std::optional<std::string> FindWithoutCase(const Tree& tree, const std::string& path) {
  const std::string wanted = Upper(path);
  for (const auto& entry : tree)
    if (Upper(entry.first) == wanted) return entry.first;
  return std::nullopt;
}

// Problems found in now, a state the board may be in after a run (or a
// crash) that started from before and, run to its end, gives after.
inline std::vector<std::string> CheckBoardState(const Tree& before, const Tree& after, const Tree& now,
                                                const builder::BoardOptions& options) {
  std::vector<std::string> problems;
  std::set<std::string> accounted;

  // Message-base files: where each file's contents went by the end.
  std::map<std::string, std::string> finalNameOf;  // contents -> name in after
  for (const auto& [name, bytes] : after)
    if (IsMessageFile(name)) finalNameOf[bytes] = name;

  for (const auto& [name, old] : before) {
    const std::string* current = Find(now, name);
    const std::string* fresh = Find(after, name);
    if (IsMessageFile(name)) {
      auto final = finalNameOf.find(old);
      std::vector<std::string> places;
      for (const auto& [candidate, bytes] : now)
        if (IsMessageFile(candidate) && bytes == old) places.push_back(candidate);
      if (final == finalNameOf.end()) {
        // A deleted or cleared conference's file: gone, or still at its name.
        for (const std::string& place : places)
          if (place != name) problems.push_back(name + ": contents of a removed file under " + place);
        continue;
      }
      const std::set<std::string> allowed = {Upper(name), Upper(final->second),
                                             Upper(MessageTemporaryName(final->second))};
      if (places.size() != 1) problems.push_back(name + ": contents found " + std::to_string(places.size()) + " times");
      for (const std::string& place : places) {
        if (allowed.count(Upper(place)) == 0) problems.push_back(name + ": contents under the wrong name " + place);
        accounted.insert(place);
      }
      continue;
    }
    // Rewritten whole with a backup (the contents may come out the same),
    // in place record by record, or not at all.
    std::optional<std::string> backup;
    for (const auto& [candidate, bytes] : after)
      if (before.count(candidate) == 0 && DirectoryPart(candidate) == DirectoryPart(name) &&
          Upper(Stem(candidate)) == Upper(Stem(name)) && Upper(candidate).ends_with(".DVN") && bytes == old)
        backup = candidate;
    if (!backup && fresh != nullptr && *fresh == old) {
      if (current == nullptr) problems.push_back(name + ": missing");
      else if (*current != old) problems.push_back(name + ": changed, but the run leaves it as it was");
      accounted.insert(name);
      continue;
    }
    if (Upper(FileName(name)) == "DORVANE.LOG") {
      // Earlier blocks stay; the new block may be partly written.
      const std::string kept = old.substr(0, old.find('\x1A'));
      if (current == nullptr) problems.push_back(name + ": missing");
      else if (*current != old && (current->compare(0, kept.size(), kept) != 0 || fresh == nullptr ||
                                   fresh->compare(0, current->size(), *current) != 0))
        problems.push_back(name + ": neither the earlier log nor a part of the new one");
      accounted.insert(name);
      continue;
    }
    if (fresh == nullptr) {
      problems.push_back(name + ": the run removes it (unexpected)");
      continue;
    }
    accounted.insert(name);
    if (!backup) {
      const std::size_t record = InPlaceRecordSize(name, options);
      if (record == 0) {
        problems.push_back(name + ": changed without a backup, not a record file");
        continue;
      }
      if (current == nullptr) {
        problems.push_back(name + ": missing");
        continue;
      }
      if (current->size() != old.size()) {
        problems.push_back(name + ": size changed");
        continue;
      }
      for (std::size_t at = 0; at < old.size(); at += record) {
        const std::size_t length = std::min(record, old.size() - at);
        if (current->compare(at, length, old, at, length) != 0 && current->compare(at, length, *fresh, at, length) != 0)
          problems.push_back(name + ": record " + std::to_string(at / record) + " is neither old nor new");
      }
      continue;
    }
    accounted.insert(*backup);
    const std::string* currentBackup = Find(now, *backup);
    if (current == nullptr) problems.push_back(name + ": missing");
    else if (*current != old && *current != *fresh) problems.push_back(name + ": torn (neither old nor new)");
    if (currentBackup != nullptr && *currentBackup != old) problems.push_back(*backup + ": not the old contents");
    if ((current == nullptr || *current != old) && (currentBackup == nullptr || *currentBackup != old))
      problems.push_back(name + ": old contents lost");
  }

  for (const auto& [name, bytes] : now) {
    if (accounted.count(name) != 0) continue;
    const std::string upper = Upper(FileName(name));
    const bool leftover = upper.ends_with(".$$$") || upper == "DORVANE.ERR" || upper.find('$') != std::string::npos;
    if (before.count(name) != 0 && IsMessageFile(name)) continue;  // checked above
    if (upper == "DORVANE.LOG" && before.count(name) == 0) {
      // A log begun by this run: a part of the one it writes.
      const std::string* fresh = Find(after, name);
      if (fresh == nullptr || fresh->compare(0, bytes.size(), bytes) != 0)
        problems.push_back(name + ": not a part of the new log");
      continue;
    }
    if (!leftover) problems.push_back(name + ": left behind");
  }
  return problems;
}

// Every file of the board, the undo data included, less the journal (whose
// paths and inode numbers are the run's own) and the error file.
inline Tree ReadWholeBoard(const fs::path& root) {
  Tree tree = support::WithoutJournal(support::ReadTree(root));
  tree.erase("Dorvane.err");
  return tree;
}

inline bool JournalLeft(const SweepBoard& board) { return fs::exists(board.root / "WC" / "DORVANE.JNL"); }
// The journal of a run that ran to its end.
inline bool RunCompleted(const SweepBoard& board) {
  return JournalLeft(board) && support::ReadFile(board.root / "WC" / "DORVANE.JNL").find("\ncomplete\n") != std::string::npos;
}

// What differs between two boards, by name.
inline std::vector<std::string> Differences(const Tree& expected, const Tree& now) {
  std::vector<std::string> problems;
  for (const auto& [name, bytes] : expected) {
    const std::string* found = Find(now, name);
    if (found == nullptr) problems.push_back(name + ": missing");
    else if (*found != bytes) problems.push_back(name + ": differs");
  }
  for (const auto& entry : now)
    if (expected.count(entry.first) == 0) problems.push_back(entry.first + ": not expected");
  return problems;
}

// What the program, started again on what a cut run left, is asked to do.
enum class Restart { kFinish, kUndo };

// Starts the program again on what a cut run left: finishing (or undoing)
// must give exactly the board expected.
inline std::vector<std::string> RestartAndCompare(SweepBoard& board, Restart restart, const Tree& expected) {
  const bool undo = restart == Restart::kUndo;
  board.restart = !undo;
  board.undo = undo;
  const RunResult result = board.Run(nullptr);
  board.restart = board.undo = false;
  std::vector<std::string> problems = Differences(expected, ReadWholeBoard(board.root));
  if (result.exitCode != 0)
    problems.push_back("ended with exit code " + std::to_string(result.exitCode) + "\n" + result.lastWords);
  if (!undo && !result.completed) problems.push_back("no completion shown; the screens were:\n" + result.noticeScreens);
  if (undo && result.noticeScreens.find("Undo is complete!") == std::string::npos)
    problems.push_back("no end of the undo shown");
  return problems;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace reliability
