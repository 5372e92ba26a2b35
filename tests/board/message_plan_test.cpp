// The plan of fewest moves against the two passes it stands for: the same
// board at the end, name for name and byte for byte, and the same texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>

#include "board/disk_directories.h"
#include "board/message_moves.h"
#include "board/message_planning.h"
#include "board_fixture.h"
#include "dos/run/keep.h"

namespace {

using namespace board_test;

// A change to the board's files before the run, made the same on each copy.
struct FileChange {
  std::string from, to, content;  // rename when `to` is set, else a new file
};

struct RandomCase {
  builder::BoardOptions options;
  bool keepForUndo = true;
  std::vector<std::pair<uint16_t, std::optional<uint16_t>>> moves;  // MoveBefore
  std::vector<uint16_t> deleted, cleared;
  std::vector<FileChange> files;  // relative to the board directory
};

std::string Spelt(std::string name, int how) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (how == 0 || (how == 1 && i > 0)) name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

// A board of a few conferences in one or two directories, some conferences
// moved, deleted or cleared, some files in lower or mixed case, and
// leftovers under temporary and final names the run needs.
RandomCase MakeCase(unsigned seed) {
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  RandomCase c;
  c.options.Conferences = 2 + static_cast<int>(random() % 24);
  c.options.DosPaths = chance(50);
  c.options.SeparateMsgPath = chance(50);
  c.options.AllMessageFiles = chance(40);
  c.keepForUndo = chance(70);
  const int n = c.options.Conferences;
  for (int k = static_cast<int>(random() % 6); k > 0; --k) {
    const auto moved = static_cast<uint16_t>(random() % n);
    const auto before = static_cast<uint16_t>(random() % n);
    if (moved == before) continue;
    c.moves.push_back({moved, chance(20) ? std::nullopt : std::optional<uint16_t>(before)});
  }
  for (int k = 0; k < n; ++k) {
    if (chance(12)) c.deleted.push_back(static_cast<uint16_t>(k));
    else if (chance(10)) c.cleared.push_back(static_cast<uint16_t>(k));
  }
  const char* const temporary[] = {".$AT", ".$IA", ".$X", ".$RC"};
  const char* const finals[] = {"DAT", "DIA", "IX", "CRC", "ORIGIN"};
  for (int k = 0; k < n; ++k) {
    const std::string sub = c.options.SeparateMsgPath && k == builder::kSeparateMsgConference ? "MSGS2/" : "MSGS/";
    const std::string number = std::string(k < 10 ? "00" : "0") + std::to_string(k);
    for (const char* extension : finals) {
      if (!builder::HasMessageFile(c.options, k, extension) || !chance(8)) continue;
      const std::string name = builder::MessageFileName(k, extension);
      const std::string spelt = Spelt(name, static_cast<int>(random() % 2));
      if (chance(25))  // a second file under the name in another case
        c.files.push_back({"WC/" + sub + spelt, "", "twin of " + name});
      else
        c.files.push_back({"WC/" + sub + name, "WC/" + sub + spelt, ""});
    }
    if (chance(6)) c.files.push_back({"WC/MSGS/MSG" + number + temporary[random() % 4], "", "left " + number});
    if (chance(4)) c.files.push_back({"WC/MSGS/" + Spelt("orig$$." + number, 0), "", "left origin " + number});
    if (chance(4) && !builder::HasMessageFile(c.options, k, "CRC"))
      c.files.push_back({"WC/" + sub + "MSG" + number + ".CRC", "", "stray " + number});
  }
  return c;
}

struct Outcome {
  support::FileTree tree;
  int code = 0;
  std::vector<std::pair<std::string, std::string>> texts;
  board::MessagePlan plan;
};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// One file of the two passes taking another name on disk: the file at the
// target goes when it can be deleted, then the source takes the target's
// name, in the spelling on disk when the target was there, else in lower
// case when the source's name is. A source that is there but cannot be
// opened stops it before anything changes.
void ReplaceOnDisk(dos::Dos& dos, const std::string& source, const std::string& target) {
  const std::string sourceHost = dos::ResolvePath(dos, source);
  std::string targetHost = dos::ResolvePath(dos, target);
  struct stat sourceStat, targetStat;
  const bool sourceThere = ::lstat(sourceHost.c_str(), &sourceStat) == 0;
  if (sourceThere && !dos::OpenRecordFile(dos, source))
    dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"open", EACCES, sourceHost});
  const bool targetThere = ::lstat(targetHost.c_str(), &targetStat) == 0;
  dos::DeleteFile(dos, target);
  if (!sourceThere) return;
  const std::string sourceName = sourceHost.substr(sourceHost.rfind('/') + 1);
  if (!targetThere && std::none_of(sourceName.begin(), sourceName.end(), IsUpper) &&
      std::any_of(sourceName.begin(), sourceName.end(), IsLower)) {
    for (std::size_t i = targetHost.rfind('/') + 1; i < targetHost.size(); ++i)
      if (IsUpper(targetHost[i])) targetHost[i] = static_cast<char>(targetHost[i] - 'A' + 'a');
  }
  dos::MoveFile(dos, sourceHost, targetHost, sourceStat.st_ino);
}

// The step done file by file on disk, by DeleteFile and ReplaceOnDisk in
// the order of the two passes: what the plans stand for.
void RunOnDisk(support::RunParts& state) {
  struct Renamed {
    const char *finalPrefix, *finalSuffix, *temporaryPrefix, *temporarySuffix;
  };
  const Renamed renamed[] = {{"MSG", ".DAT", "MSG", ".$AT"},
                             {"MSG", ".DIA", "MSG", ".$IA"},
                             {"MSG", ".IX", "MSG", ".$X"},
                             {"origin.", "", "orig$$.", ""},
                             {"MSG", ".CRC", "MSG", ".$RC"}};
  const char* const deleted[] = {"msg%03u.dat", "msg%03u.dia", "msg%03u.ix", "msg%03u.crc", "origin.%03u"};
  auto number = [](unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", value);
    return std::string(text);
  };
  unsigned counter = 0;
  for (const conferences::ConfNode& node : state.Board.ConfList) {
    const std::string path = node.MsgPath.Str();
    if (node.Deleted || node.Cleared) {
      for (const char* pattern : deleted) {
        char name[16];
        std::snprintf(name, sizeof name, pattern, static_cast<unsigned>(node.Number));
        dos::DeleteFile(state.Dos, path + name);
      }
      if (node.Cleared) ++counter;
      continue;
    }
    if (counter != node.Number)
      for (const Renamed& file : renamed)
        ReplaceOnDisk(state.Dos, path + file.finalPrefix + number(node.Number) + file.finalSuffix,
                      path + file.temporaryPrefix + number(counter) + file.temporarySuffix);
    ++counter;
  }
  counter = 0;
  for (const conferences::ConfNode& node : state.Board.ConfList) {
    if (node.Deleted) continue;
    if (!node.Cleared && counter != node.Number)
      for (const Renamed& file : renamed)
        ReplaceOnDisk(state.Dos, node.MsgPath.Str() + file.temporaryPrefix + number(counter) + file.temporarySuffix,
                      node.MsgPath.Str() + file.finalPrefix + number(counter) + file.finalSuffix);
    ++counter;
  }
}

enum class Way { kOnDisk, kTwoPasses, kFewest };

Outcome RunCase(const RandomCase& c, Way way) {
  Board board(c.options);
  for (const FileChange& change : c.files) {
    const fs::path from = board.dir / change.from;
    if (!change.to.empty()) fs::rename(from, board.dir / change.to);
    else if (!fs::exists(from)) support::WriteFile(from, change.content);
  }
  for (const auto& [moved, before] : c.moves) board.MoveBefore(moved, before);
  for (uint16_t number : c.deleted) board.Delete(number);
  for (uint16_t number : c.cleared) board.Clear(number);
  board.AsAfterEarlierSteps();
  if (c.keepForUndo && way != Way::kOnDisk) board.state.Dos.Run = std::make_shared<dos::RunRecord>();
  Outcome outcome;
  outcome.code = RunTimeCodeOf([&] {
    if (way == Way::kOnDisk) return RunOnDisk(board.state);
    board::DiskDirectories directories(board.state.Dos);
    outcome.plan = way == Way::kFewest ? board::PlanMessageBase(board.state.Dos, board.state.Board.ConfList)
                                       : board::PlanTwoPasses(board.state.Board.ConfList, directories);
    board::CarryOutMessagePlan(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList,
                               outcome.plan, {.SetAside = board.state.Dos.Run != nullptr});
  });
  for (const char* sub : {"MSGS", "MSGS2"})
    if (fs::exists(fs::path(board.dir / "WC") / sub))
      for (const auto& [name, content] : support::ReadTree(fs::path(board.dir / "WC") / sub))
        outcome.tree[std::string(sub) + "/" + name] = content;
  for (const auto& frame : board.backend.frames)
    if (!frame.row2.empty()) outcome.texts.emplace_back(frame.row2, frame.row4);
  return outcome;
}

TEST(MessagePlan, EndsAsTheTwoPassesOnRandomBoardsWithTheSameTexts) {
  std::size_t movesBefore = 0, movesAfter = 0;
  for (unsigned seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomCase c = MakeCase(seed);
    const Outcome onDisk = RunCase(c, Way::kOnDisk);
    const Outcome passes = RunCase(c, Way::kTwoPasses);
    const Outcome fewest = RunCase(c, Way::kFewest);
    EXPECT_EQ(passes.code, onDisk.code);
    // A plan stops before anything changes where the files one by one stop
    // part way.
    if (onDisk.code == 0) {
      EXPECT_EQ(support::WithoutRunRecord(passes.tree), onDisk.tree);
    }
    EXPECT_EQ(fewest.code, passes.code);
    EXPECT_EQ(fewest.tree, passes.tree);
    EXPECT_EQ(fewest.texts, passes.texts);
    EXPECT_LE(fewest.plan.Moves.size(), passes.plan.Moves.size());
    // Each file is moved once, or twice for the one temporary name of its cycle.
    std::map<uint64_t, int> movesOf;
    for (const board::MessageMove& move : fewest.plan.Moves) ++movesOf[move.Inode];
    for (const auto& [inode, count] : movesOf) EXPECT_LE(count, 2) << inode;
    movesBefore += passes.plan.Moves.size();
    movesAfter += fewest.plan.Moves.size();
  }
  // The cases do move files (most of them twice in the two passes).
  EXPECT_GT(movesBefore, 1000u);
  EXPECT_LT(movesAfter * 10, movesBefore * 7);
}

// The counts of moves for edits whose least is known: a cycle through all
// conferences takes one more move per kind of file, a shift none.
TEST(MessagePlan, ACycleTakesOneTemporaryNameAndAChainNone) {
  struct Case {
    const char* name;
    std::function<void(Board&)> edit;
    std::size_t moves, temporary;
  };
  const int n = 12;
  const Case cases[] = {
      {"last to the front", [](Board& b) { b.MoveBefore(n - 1, 0); }, 5 * n + 5, 5},
      {"first deleted", [](Board& b) { b.Delete(0); }, 5 * n, 0},
      {"0 and 1 swapped, 5 to the end", [](Board& b) {
         b.MoveBefore(1, 0);
         b.MoveBefore(5, std::nullopt);
       }, (5 * 2 + 5) + (5 * 7 + 5), 10},  // 0-1 and 5-11 are cycles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::BoardOptions options;
    options.Conferences = n;
    options.SeparateMsgPath = false;
    options.AllMessageFiles = true;
    Board board(options);
    c.edit(board);
    const board::MessagePlan plan = board::PlanMessageBase(board.state.Dos, board.state.Board.ConfList);
    std::size_t temporary = 0;
    for (const board::MessageMove& move : plan.Moves) temporary += move.Stage == board::MoveStage::kToTemporary;
    EXPECT_EQ(plan.Moves.size(), c.moves);
    EXPECT_EQ(temporary, c.temporary);
  }
}

}  // namespace
