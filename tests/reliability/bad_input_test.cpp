// Damaged and unusual input, run through the whole program with the same
// edit: each case ends with a clear error or goes through as the files'
// rules say, and no old contents are lost either way.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "board/updaters.h"
#include "conferences/check_deletion_space.h"
#include "conferences/load_conf_list.h"
#include "dos/run_time_error.h"
#include "reliability/reliability_fixture.h"
#include "shell/executor.h"
#include "support/steps.h"

namespace {

using namespace reliability;

// How strictly the board is compared depends on this. An untouched board must equal the one before
// the run, apart from Dorvane.err, whatever the exit code; a stopped run may have changed files as
// long as no old contents are lost; and only a processed one may report completion.
enum class Outcome {
  kUntouched,  // ended before processing: nothing written
  kStopped,    // ended during processing: nothing lost
  kProcessed,  // completed
};

// The message bases the edit removes: conference 0 is cleared, 7 deleted.
bool RemovedByTheEdit(const std::string& name) {
  // The digits are looked for in the file name alone, so a directory with 000 or 007 in its name
  // does not count, and case is ignored.
  const std::string upper = Upper(FileName(name));
  return IsMessageFile(name) && (upper.find("000") != std::string::npos || upper.find("007") != std::string::npos);
}

// Every file of before is still to be had: under its name, as its backup,
// in place with its size (a record file), or, for a message-base file, its
// contents somewhere in its directory.
std::vector<std::string> LostFiles(const Tree& before, const Tree& now) {
  // Gathers the names whose old contents cannot be accounted for. An unchanged file is settled at
  // once; for the others the whole new tree is searched for the same bytes, and the in-place and
  // log rules come last.
  std::vector<std::string> lost;
  for (const auto& [name, old] : before) {
    if (RemovedByTheEdit(name)) continue;
    const std::string* current = Find(now, name);
    if (current != nullptr && *current == old) continue;
    bool found = false;
    for (const auto& [candidate, bytes] : now) {
      // The backup shares directory and stem with the file: AREAS.BBS is looked for as AREAS.DVN.
      // A backup with other contents does not count, since the bytes are compared below.
      const bool backup = DirectoryPart(candidate) == DirectoryPart(name) && Upper(candidate).ends_with(".DVN") &&
                          Upper(Stem(candidate)) == Upper(Stem(name));
      // Renumbering renames message-base files, so the old bytes of MSG004.DAT may now stand under
      // another number in the same directory.
      const bool moved = IsMessageFile(name) && DirectoryPart(candidate) == DirectoryPart(name);
      if ((backup || moved) && bytes == old) found = true;
    }
    // A record file edited in place has no old copy to find, so only its size is held against it
    // here, not its contents.
    const bool inPlace = current != nullptr && current->size() == old.size() && InPlaceRecordSize(name, {}) != 0;
    // The log grows, so its old text must still begin the new one. The last old byte is left out
    // of the comparison and may have been written over.
    const bool log = Upper(FileName(name)) == "DORVANE.LOG" && current != nullptr &&
                     current->compare(0, old.size() - 1, old, 0, old.size() - 1) == 0;
    if (!found && !inPlace && !log) lost.push_back(name);
  }
  return lost;
}

fs::path Wc(const SweepBoard& board, const std::string& name) { return board.root / "WC" / name; }
fs::path Mail(const SweepBoard& board, const std::string& name) { return board.root / "MAIL" / name; }

void Truncate(const fs::path& path, std::size_t size) { fs::resize_file(path, size); }

// Changes the first match only. A text that is not there throws, so a case cannot pass on a board
// that was never damaged.
void ReplaceText(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = support::ReadFile(path);
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from + " in " + path.string());
  text.replace(at, from.size(), to);
  support::WriteFile(path, text);
}

// One kind of damage and what the program must make of it. The damage is done before the board is
// recorded, so "before" always means the damaged board.
struct BadInput {
  const char* name;
  std::function<void(SweepBoard&)> damage;
  int exitCode;
  const char* shown;  // on a screen at a key wait or at the end, or in Dorvane.err; "" for none
  Outcome outcome;
  // Further checks for this case alone; null when the common ones are enough.
  std::function<void(const SweepBoard&, const Tree& now)> check = nullptr;
};

// Finds the line that holds the tag, without its line end. With no line feed before the tag, rfind
// gives npos and adding 1 wraps to 0, the start of the text. A missing tag gives an empty line,
// which then fails the caller's comparison.
std::string AreasLineFor(const Tree& tree, const std::string& tag) {
  const std::string& text = tree.at("MAIL/AREAS.BBS");
  const std::size_t at = text.find(tag);
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\r', at) - start);
}

TEST(BadInput, EachEndsClearlyAndLosesNothing) {
  // The length of a user record on a board of eight conferences. The edit deletes one of them, so
  // a rewritten record has the length for seven.
  const std::size_t user = conferences::allusers::RecordLength(8);
  const BadInput cases[] = {
      {"CONFDESC.DAT cut inside a record", [](SweepBoard& b) { Truncate(Wc(b, "CONFDESC.DAT"), 600 * 5 + 100); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"CONFDESC.DAT empty", [](SweepBoard& b) { Truncate(Wc(b, "CONFDESC.DAT"), 0); }, 0, "Thanks for using Dorvane",
       Outcome::kUntouched},
      {"MAKEWILD.DAT cut inside its record", [](SweepBoard& b) { Truncate(Wc(b, "MAKEWILD.DAT"), 1000); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"MAKEWILD.DAT empty", [](SweepBoard& b) { Truncate(Wc(b, "MAKEWILD.DAT"), 0); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"NODEINFO.DAT cut inside a record", [](SweepBoard& b) { Truncate(b.root / "WC/NODES/NODEINFO.DAT", 100); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"SECLEVEL.DAT cut inside a record",
       [](SweepBoard& b) { Truncate(Wc(b, "SECLEVEL.DAT"), conferences::seclevel::kRecordSize * 2 + 50); }, 0,
       "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard& b, const Tree& now) {
         // Whole records renumbered, the part-record left as it was.
         const std::string& old = b.before.at("WC/SECLEVEL.DAT");
         const std::string& fresh = now.at("WC/SECLEVEL.DAT");
         // The sizes come first because substr throws if its start lies past the end of a shorter
         // file.
         ASSERT_EQ(fresh.size(), old.size());
         EXPECT_EQ(fresh.substr(2 * conferences::seclevel::kRecordSize),
                   old.substr(2 * conferences::seclevel::kRecordSize));
         // The two whole records must differ from the old ones, or a run that passed over the file
         // would look right.
         EXPECT_NE(fresh.substr(0, 2 * conferences::seclevel::kRecordSize),
                   old.substr(0, 2 * conferences::seclevel::kRecordSize));
       }},
      {"SECLEVEL.DAT empty", [](SweepBoard& b) { Truncate(Wc(b, "SECLEVEL.DAT"), 0); }, 0, "Process is complete!",
       Outcome::kProcessed, [](const SweepBoard&, const Tree& now) { EXPECT_EQ(now.at("WC/SECLEVEL.DAT"), ""); }},
      {"ALLUSERS.DAT cut inside a record",
       [user](SweepBoard& b) { Truncate(b.root / "WC/USERS/ALLUSERS.DAT", user * 4 + 300); }, 0, "Process is complete!",
       Outcome::kProcessed,
       [](const SweepBoard&, const Tree& now) {
         // Rewritten for the deletion: whole records of the new length only.
         EXPECT_EQ(now.at("WC/USERS/ALLUSERS.DAT").size() % conferences::allusers::RecordLength(7), 0u);
         // The file held four whole records and 300 bytes more. Those bytes are not carried over,
         // and as the size has changed, the loss check below is satisfied only by a backup with
         // the old contents.
         EXPECT_EQ(now.at("WC/USERS/ALLUSERS.DAT").size(), 4 * conferences::allusers::RecordLength(7));
       }},
      {"ALLUSERS.DAT empty", [](SweepBoard& b) { Truncate(b.root / "WC/USERS/ALLUSERS.DAT", 0); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"ALLUSERS.DAT cut inside its header record",
       [user](SweepBoard& b) { Truncate(b.root / "WC/USERS/ALLUSERS.DAT", user - 1); }, 100,
       " Press any key when finished.....", Outcome::kUntouched},
      {"GOMAIL.DAT cut inside its record", [](SweepBoard& b) { Truncate(Mail(b, "GOMAIL.DAT"), 3); }, 100,
       " Press any key when finished.....", Outcome::kStopped,
       [](const SweepBoard& b, const Tree& now) {
         // The run has already begun when it meets this file, but the file itself must be left
         // alone.
         EXPECT_EQ(now.at("MAIL/GOMAIL.DAT"), b.before.at("MAIL/GOMAIL.DAT"));
       }},
      {"conference number past the end of CONFDESC.DAT",
       [](SweepBoard& b) {
         std::string records = support::ReadFile(Wc(b, "CONFDESC.DAT"));
         // Byte 590 of the fourth record, at 3 * 600 + 590 = 2390, is in the conference number of
         // that record.
         records[3 * 600 + 590] = 40;
         support::WriteFile(Wc(b, "CONFDESC.DAT"), records);
       },
       1, "CONFDESC.DAT numbers do not match their records.", Outcome::kUntouched},
      {"AREAS.BBS line over 255 characters",
       [](SweepBoard& b) { ReplaceText(Mail(b, "AREAS.BBS"), "SAMPLE_5 ", "SAMPLE_5" + std::string(300, 'L') + " "); },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard&, const Tree& now) {
         // Cut to 255 characters as it is read, then renumbered (5 is now 2).
         const std::string line = AreasLineFor(now, "SAMPLE_5LLL");
         // "5 SAMPLE_5" is 10 characters, so 245 of the 300 L's fit into 255. The new number 2 is
         // as long as the 5, so the line keeps its length.
         EXPECT_EQ(line, "2 SAMPLE_5" + std::string(245, 'L'));
       }},
      {"bytes above 127 and NUL in AREAS.BBS",
       [](SweepBoard& b) {
         // The length 11 is the 8 characters of the tag and 3 high bytes. The NUL is added as a
         // string of one character, because text taken from a plain literal would end at it.
         ReplaceText(Mail(b, "AREAS.BBS"), "SAMPLE_5 ",
                     std::string("SAMPLE_5\x81\xE4\xFF", 11) + std::string(1, '\0') + "X ");
       },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard&, const Tree& now) {
         const std::string tag = std::string("SAMPLE_5\x81\xE4\xFF", 11) + std::string(1, '\0') + "X";
         // Three characters more than the tag cover the new number, the space after it and the
         // space behind the tag; the rest of the line is not compared.
         EXPECT_EQ(AreasLineFor(now, tag).substr(0, tag.size() + 3), "2 " + tag + " ");
       }},
      {"CR-only line ends in AREAS.BBS",
       [](SweepBoard& b) {
         std::string text = support::ReadFile(Mail(b, "AREAS.BBS"));
         std::string crOnly;
         for (char c : text)
           if (c != '\n') crOnly += c;
         support::WriteFile(Mail(b, "AREAS.BBS"), crOnly);
       },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard& b, const Tree& now) {
         // Read as lines, written with CR LF: the same file as from CR LF.
         EXPECT_NE(now.at("MAIL/AREAS.BBS").find("\r\n"), std::string::npos);
         // The backup still has no line feed, so it is the file as it was given and not a
         // converted copy.
         EXPECT_EQ(now.at("MAIL/AREAS.DVN").find('\n'), std::string::npos);
         (void)b;
       }},
      {"LF-only line ends in AREAS.BBS",
       [](SweepBoard& b) {
         std::string text = support::ReadFile(Mail(b, "AREAS.BBS"));
         std::string lfOnly;
         for (char c : text)
           if (c != '\r') lfOnly += c;
         support::WriteFile(Mail(b, "AREAS.BBS"), lfOnly);
       },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard&, const Tree& now) { EXPECT_NE(now.at("MAIL/AREAS.BBS").find("\r\n"), std::string::npos); }},
      {"no final line end in WM.CFG",
       [](SweepBoard& b) {
         std::string text = support::ReadFile(Mail(b, "WM.CFG"));
         while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\x1A')) text.pop_back();
         support::WriteFile(Mail(b, "WM.CFG"), text);
       },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard& b, const Tree& now) {
         // The last line is still a line: written with its line end.
         EXPECT_FALSE(b.before.at("MAIL/WM.CFG").ends_with("\n"));
         // The line end is part of the text searched for, so finding the last line without one is
         // not enough.
         EXPECT_NE(now.at("MAIL/WM.CFG").find("INBOUND C:\\MAIL\\IN\\\r\n"), std::string::npos);
       }},
      {"Ctrl-Z inside AREAS.BBS",
       [](SweepBoard& b) {
         // The literal is split because the 5 is a hex digit: written in one piece, the escape
         // would be read as \x1A5 and not as the mark followed by a 5.
         ReplaceText(Mail(b, "AREAS.BBS"), "\r\n5 SAMPLE_5",
                     "\r\n\x1A"
                     "5 SAMPLE_5");
       },
       0, "Process is complete!", Outcome::kProcessed,
       [](const SweepBoard&, const Tree& now) {
         // The text ends at the mark; the whole file stays in the backup.
         EXPECT_EQ(now.at("MAIL/AREAS.BBS").find('\x1A'), std::string::npos);
         EXPECT_NE(now.at("MAIL/AREAS.DVN").find('\x1A'), std::string::npos);
       }},
      {"a directory in place of SECLEVEL.DAT",
       [](SweepBoard& b) {
         // A directory has the name but cannot be opened as a file. For SECLEVEL.DAT this comes
         // out during processing, while the message-base file below is found out before anything
         // is written.
         fs::remove(Wc(b, "SECLEVEL.DAT"));
         fs::create_directory(Wc(b, "SECLEVEL.DAT"));
       },
       1, "Error opening: ", Outcome::kStopped},
      {"a directory in place of CONFDESC.$$$", [](SweepBoard& b) { fs::create_directory(Wc(b, "CONFDESC.$$$")); }, 1,
       "Error opening: ", Outcome::kUntouched},
      {"a directory in place of a message-base file",
       [](SweepBoard& b) {
         fs::remove(b.root / "WC/MSGS/MSG004.DAT");
         fs::create_directory(b.root / "WC/MSGS/MSG004.DAT");
       },
       1, "Error opening: ", Outcome::kUntouched},
      {"a message-base file read-only",
       [](SweepBoard& b) { fs::permissions(b.root / "WC/MSGS/MSG004.DAT", fs::perms(0444)); }, 1,
       "Error opening: ", Outcome::kUntouched},
      {"a message-base file a link to a read-only file",
       [](SweepBoard& b) {
         // The file is moved out and a link put in its place. Opening follows the link, so the
         // read-only mode of the target must be noticed before processing just as that of a plain
         // file is.
         fs::rename(b.root / "WC/MSGS/MSG004.DAT", b.root / "MSG004.KEPT");
         fs::permissions(b.root / "MSG004.KEPT", fs::perms(0444));
         fs::create_symlink(b.root / "MSG004.KEPT", b.root / "WC/MSGS/MSG004.DAT");
       },
       1, "Error opening: ", Outcome::kUntouched},
      {"CONFDESC.DAT read-only", [](SweepBoard& b) { fs::permissions(Wc(b, "CONFDESC.DAT"), fs::perms(0444)); }, 1,
       "Error opening: ", Outcome::kUntouched},
      {"SECLEVEL.DAT read-only", [](SweepBoard& b) { fs::permissions(Wc(b, "SECLEVEL.DAT"), fs::perms(0444)); }, 1,
       "Error opening: ", Outcome::kStopped},
      {"TOMCAT.CFG read-only", [](SweepBoard& b) { fs::permissions(Wc(b, "TOMCAT.CFG"), fs::perms(0444)); }, 1,
       "Error opening: ", Outcome::kUntouched,
       [](const SweepBoard& b, const Tree& now) { EXPECT_EQ(now.at("WC/TOMCAT.CFG"), b.before.at("WC/TOMCAT.CFG")); }},
      {"WILDCAT on a drive without a DRIVE line",
       [](SweepBoard& b) { ReplaceText(b.root / "DORVANE.CFG", "WILDCAT C:", "WILDCAT Q:"); }, 1,
       "WildCat! Directory INVALID!", Outcome::kUntouched},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    SweepBoard board;
    c.damage(board);
    // Recorded again after the damage; otherwise the damage itself would count as a change or a
    // loss.
    board.before = ReadTree(board.root);
    const RunResult result = board.Run(nullptr);
    const Tree now = ReadTree(board.root);
    const std::string errorFile = support::ReadFile(board.root / "Dorvane.err");
    EXPECT_EQ(result.exitCode, c.exitCode);
    // The text may have been on a screen the run has already left, on the last one, or only in the
    // error file, so all three are searched together.
    const std::string seen = result.noticeScreens + result.lastScreen + errorFile;
    EXPECT_NE(seen.find(c.shown), std::string::npos) << result.lastScreen << errorFile;
    EXPECT_EQ(result.completed, c.outcome == Outcome::kProcessed);
    Tree untouched = now;
    // The error file is the one thing an untouched board may gain or have changed.
    untouched.erase("Dorvane.err");
    if (c.outcome == Outcome::kUntouched) {
      EXPECT_EQ(untouched, board.before);
    }
    // Joining the names makes a failure print which files are lost.
    EXPECT_EQ(Join(LostFiles(board.before, now)), "");
    // As many descriptors must be open after the run as before it, also when it ends with an
    // error.
    EXPECT_EQ(board.descriptorsAfter, board.descriptorsBefore);
    if (c.check) c.check(board, now);
  }
}

// A full disk: every write from the first one on fails with ENOSPC.
TEST(BadInput, FullDiskEndsWithTheWriteErrorAndLosesNothing) {
  SweepBoard board;
  bool full = false;
  // Called for each file operation with its kind; the value returned is the error to fail with, or
  // 0 to let it go through. The first write or flush sets the flag and fails itself. From then on
  // opens, reads and seeks still work, as they do on a full disk with files already there, and the
  // other kinds fail.
  const RunResult result = board.Run([&](dos::IoCall kind, const std::string&) {
    if (kind == dos::IoCall::kWrite || kind == dos::IoCall::kFlush) full = true;
    return full && kind != dos::IoCall::kOpen && kind != dos::IoCall::kRead && kind != dos::IoCall::kSeek ? ENOSPC : 0;
  });
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(Join(LostFiles(board.before, ReadTree(board.root))), "");
  EXPECT_EQ(board.descriptorsAfter, board.descriptorsBefore);
}

}  // namespace

namespace {

// MAKEWILD.DAT saying the board has no conferences while CONFDESC.DAT has
// some: user records of 870 bytes with no entries, renumbered in place
// (found by the record-file fuzz target: the empty entry area was copied
// through a null pointer).
TEST(BadInput, BoardCountOfNoConferencesRenumbersUsersInPlace) {
  SweepBoard board;
  std::string makeWild = support::ReadFile(Wc(board, "MAKEWILD.DAT"));
  // The count takes two bytes, and both must be 0 for the board to have no conferences.
  makeWild[conferences::makewild::kConfCount] = 0;
  makeWild[conferences::makewild::kConfCount + 1] = 0;
  support::WriteFile(Wc(board, "MAKEWILD.DAT"), makeWild);
  const std::string users = support::ReadFile(board.root / "WC/USERS/ALLUSERS.DAT");

  screen::HeadlessBackend backend;
  shell::RunState state;
  screen::InitScreen(state.Screen, backend, state.Pool);
  // Drive C: stands for the board's directory, so the WILDCAT directory set below is its WC
  // directory.
  state.Dos.Drives['C'] = board.root.string();
  state.Settings.WILDCAT = true;
  state.Settings.WildcatDir = "C:\\WC\\";
  conferences::CheckDeletionSpace(state.Dos, state.Screen, state.Settings, state.Board);
  // These two assertions hold the premise: a count of 0 on the board, yet eight conferences in the
  // list.
  ASSERT_EQ(state.Board.InitialConfCount, 0);
  conferences::LoadConfList(state.Dos, state.Screen, state.Settings, state.Board);
  ASSERT_EQ(state.Board.ConfList.size(), 8u);
  // Moves the last conference to the front without deleting one. Each conference gets a new
  // number, 7 becoming 0 and 0 becoming 1, so there is something to renumber while the length of a
  // user record stays the same.
  state.Board.ConfList.splice(state.Board.ConfList.begin(), state.Board.ConfList,
                              std::prev(state.Board.ConfList.end()));
  state.Processing = true;
  support::CarryOutStepNamed(state, "UpdateConfDesc");
  support::CarryOutStepNamed(state, "UpdateAllUsers");
  // With no deletion the records need not shrink, so the file must keep its size.
  EXPECT_FALSE(state.Board.DeletionsMade);
  EXPECT_EQ(support::ReadFile(board.root / "WC/USERS/ALLUSERS.DAT").size(), users.size());
}

}  // namespace

namespace {

// Fills the file system of dir but for about room bytes.
void FillDisk(const fs::path& filler, std::size_t room) {
  // Grows the filler until a write fails, then cuts it back by the room wanted. The filler is
  // truncated on opening, so what an earlier call left in it does not count.
  const int fd = ::open(filler.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string page(4096, 'f');
  off_t size = 0;
  for (;;) {
    const ssize_t n = ::write(fd, page.data(), page.size());
    if (n <= 0) break;
    // A write near the limit may take only part of the page, so the bytes really written are added
    // up.
    size += n;
  }
  // With 1,200,128 bytes written and room for 8192, the filler is cut to 1,191,936. If less than
  // the room was written, it is cut to nothing and not to a negative size.
  ASSERT_EQ(::ftruncate(fd, size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0), 0);
  ::close(fd);
}

// A real full disk: the board on a small memory file system (where this
// machine lets a test mount one), filled but for a few pages, for room
// enough to get a little further each time.
TEST(BadInput, FullMemoryFileSystemEndsWithTheWriteErrorAndLosesNothing) {
  bool mounted = false;
  // A mount hides what the directory held before, so it is made in the function given to the
  // constructor and not on the finished board.
  SweepBoard board([&](SweepBoard& b) {
    mounted = ::mount("tmpfs", b.root.c_str(), "tmpfs", 0, "size=2m") == 0;
    // A directory with something mounted on it cannot be removed, so the file system is detached
    // first.
    if (mounted) b.beforeRemoval = [&b] { ::umount2(b.root.c_str(), MNT_DETACH); };
  });
  if (!mounted) GTEST_SKIP() << "no memory file system can be mounted here";
  const fs::path filler = board.root / "filler";
  // With under 1,000,000 bytes free, deletions are refused (its notice takes
  // the first key): the clean run to compare with has as little room.
  FillDisk(filler, 400 * 1024);
  board.confirmWithoutUndo = true;
  const RunResult clean = board.Run(nullptr);
  // The filler goes before the tree is read, or it would count as a file of the board.
  fs::remove(filler);
  ASSERT_EQ(clean.exitCode, 0);
  ASSERT_TRUE(clean.completed);
  // Both notices must have appeared, or this run took another path than the crowded runs below and
  // is no measure for them.
  ASSERT_NE(clean.noticeScreens.find("Insufficient Disk Space to"), std::string::npos);
  ASSERT_NE(clean.noticeScreens.find("it cannot be undone"), std::string::npos);
  Tree after = ReadTree(board.root);
  after.erase("Dorvane.err");

  int full = 0;
  for (std::size_t pages : {0u, 1u, 2u, 3u, 5u, 8u, 12u, 20u}) {
    SCOPED_TRACE(pages);
    // The board is put back while the filler is gone, since restoring its files needs room too;
    // only then is the disk filled.
    board.Reset();
    FillDisk(filler, pages * 4096);
    const RunResult result = board.Run(nullptr);
    fs::remove(filler);
    Tree now = ReadTree(board.root);
    now.erase("Dorvane.err");
    // Either ending is right, depending on whether the room was enough, which is not fixed for
    // each size. What is fixed is that completion goes with exit code 0 and that the board is in a
    // state the check accepts.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == dos::kWriteError) << result.exitCode;
    if (result.exitCode == dos::kWriteError) ++full;
    EXPECT_EQ(result.completed, result.exitCode == 0);
    // Given both the board before and the board after the clean run, so that old and new contents
    // can be told apart.
    EXPECT_EQ(Join(CheckBoardState(board.before, after, now, board.options)), "");
    EXPECT_EQ(board.descriptorsAfter, board.descriptorsBefore);
  }
  std::printf("full memory file system: %d of 8 runs ended with the write error, the others completed\n", full);
  // If no run had met the full disk, the loop would have shown nothing about it.
  EXPECT_GT(full, 0);
}

}  // namespace
