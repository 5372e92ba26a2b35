// A run cut short by the release before, whose journal is of its version
// (2, or 1 before that): after the upgrade the next start finishes it, or
// --undo undoes it, exactly as a run cut by this release.
#include <sstream>

#include "reliability/untrusted_board_support.h"
#include "shell/journal.h"

namespace {

using namespace reliability;

// The dash for an empty text keeps its place in a line whose fields are told apart by position
// alone; it can't be mistaken for a text, which gives hexadecimal digits only. Spaces and line
// ends inside a text become digits too, so they can't split a record: "A b" is written as 412062.
std::string Hex(const std::string& text) {
  if (text.empty()) return "-";
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  // The byte must be unsigned: where plain char is signed, 0xE4 would be negative and its shift
  // would index before the digits. Here it gives 14 and 4, "e4".
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The moves' names in their directory, as the release before wrote them.
std::string MoveDirectoryOf(const board::MessageMove& move) {
  const std::size_t slash = move.From.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string directory = move.From.substr(0, slash + 1);
  // Both names must have something after the shared directory, so that cutting it off never leaves
  // an empty name. From /b/MSGS/MSG002.DAT to /b/MSGS/MSG003.DAT gives /b/MSGS; a move to
  // /b/OLD/MSG002.DAT gives an empty result, and its paths are then written whole.
  return move.To.starts_with(directory) && move.To.size() > directory.size() && move.From.size() > directory.size()
             ? directory.substr(0, slash)
             : std::string();
}

// The journal of a cut run as the release of that version wrote it: fields
// by position, texts in hexadecimal digits; version 1 without the records
// it did not have.
std::string EarlierJournalText(const shell::RunJournal& journal, int version) {
  const bool v2 = version == 2;
  std::ostringstream out;
  out << "DORVANE JOURNAL " << version << "\n";
  out << "date " << journal.Date.Year << " " << journal.Date.Month << " " << journal.Date.Day << "\n";
  for (const auto& [letter, directory] : journal.Drives)
    out << "drive " << Hex(std::string(1, letter)) << " " << Hex(directory) << "\n";
  const config::Settings& s = journal.Settings;
  out << "settings";
  // Position is all that identifies a flag, so the order of this list is part of the format; each
  // is written as 0 or 1.
  for (bool flag : {s.AREAS, s.SORT, s.LogActions, s.AREASFILE, s.WILDCAT, s.WILDMAIL, s.WILDMAIL3, s.GOMAIL, s.TNET,
                    s.TNETFILE})
    out << " " << flag;
  for (const std::string& text : {s.AreasFileList, s.WildcatDir, s.MailerDir, s.GoMailDir, s.TnetFileList})
    out << " " << Hex(text);
  out << "\n";
  out << "initial " << journal.InitialConfCount << "\n";
  for (const shell::JournalConference& conf : journal.Conferences)
    out << "conf " << conf.Number << " " << conf.Deleted << " " << conf.Cleared << " " << Hex(conf.Name) << " "
        << Hex(conf.MsgPath) << "\n";
  for (const shell::JournalFile& file : journal.Files) {
    const dos::Identity& id = file.Identity;
    out << "file " << Hex(file.Step) << " " << Hex(file.DosPath) << " " << Hex(file.HostPath) << " " << file.Primary
        << " " << id.Exists << " " << id.Device << " " << id.Inode << " " << id.Size << " " << id.Modified << "\n";
  }
  // The directory carries over from move to move: a movedir line appears only when it changes, and
  // a change back to none is written as a dash. Starting empty, leading moves with whole paths
  // need no such line.
  std::string moveDirectory;
  for (const board::MessageMove& move : journal.Messages.Moves) {
    const std::string directory = MoveDirectoryOf(move);
    if (directory != moveDirectory) out << "movedir " << Hex(directory) << "\n";
    moveDirectory = directory;
    // The extra one takes the slash: /b/MSGS has 7 characters, so 8 are skipped and MSG002.DAT
    // remains.
    const std::size_t skip = directory.empty() ? 0 : directory.size() + 1;
    out << "move " << Hex(move.From.substr(skip)) << " " << Hex(move.To.substr(skip)) << " " << move.Inode << " "
        << move.Conference << " " << static_cast<int>(move.Stage) << "\n";
  }
  for (const std::string& directory : journal.Messages.Directories) out << "msgdir " << Hex(directory) << "\n";
  for (const board::MessageShow& show : journal.Messages.Shows)
    out << "show " << show.Before << " " << show.Conference << " " << static_cast<int>(show.Stage) << "\n";
  out << "log " << journal.Log.Existed << " " << journal.Log.Size << " " << Hex(journal.Log.Tail) << "\n";
  for (const std::string& directory : journal.DropDirectories) out << "drop " << Hex(directory) << "\n";
  for (const std::string& directory : journal.KeepDirectories) out << "keep " << Hex(directory) << "\n";
  for (const auto& [directory, names] : journal.DropEntries)
    for (const auto& [name, entry] : names) {
      const dos::Identity& id = entry.Identity;
      if (v2)
        out << "dropentry " << Hex(directory) << " " << Hex(name) << " " << static_cast<int>(entry.Rule) << " "
            << id.Exists << " " << id.Device << " " << id.Inode << " " << id.Size << " " << id.Modified << " "
            << id.Regular << "\n";
    }
  out << "undokept " << journal.UndoKept << "\n";
  if (v2 && !journal.BoardDirectory.empty()) out << "board " << Hex(journal.BoardDirectory) << "\n";
  if (v2 && !journal.LogPath.empty()) out << "logpath " << Hex(journal.LogPath) << "\n";
  // What comes before this line describes the run as planned; the lines after it record how far it
  // came.
  out << "begin\n";
  for (const auto& [hostPath, id] : journal.Left)
    if (v2)
      out << "left " << Hex(hostPath) << " " << id.Exists << " " << id.Device << " " << id.Inode << " " << id.Size
          << " " << id.Modified << " " << id.Regular << "\n";
  // Unit names go out as they are, not in digits, unlike the paths above.
  for (const std::string& unit : journal.Done) out << "done " << unit << "\n";
  if (journal.Complete) out << "complete\n";
  if (journal.Undoing) out << "undo\n";
  return out.str();
}

// The board with the journal of the cut run rewritten as that version's.
void CutByTheReleaseBefore(SweepBoard& board, int version) {
  board.Reset();
  // The run stops once this unit is recorded as done, so there is work both to finish and to undo.
  // The macro is needed because a fatal failure in a helper returns only from that helper.
  ASSERT_NO_FATAL_FAILURE(RunCutAt(board, shell::DoneLine("UpdateMessageBase") + "\n"));
  // The journal is read with the current parser and written back in the earlier layout, so only
  // the format differs from a run cut by this release.
  const std::optional<shell::RunJournal> journal = shell::ParseJournal(support::ReadFile(JournalPath(board)));
  ASSERT_TRUE(journal.has_value());
  ASSERT_FALSE(journal->Complete);
  support::WriteFile(JournalPath(board), EarlierJournalText(*journal, version));
}

TEST(EarlierJournal, ARunCutByTheReleaseBeforeIsFinishedOrUndoneAfterTheUpgrade) {
  SweepBoard board;
  GiveToAccount(board);
  // An uninterrupted run supplies the tree that every finished run must match.
  ASSERT_EQ(board.Run(nullptr).exitCode, 0);
  const Tree processed = ReadWholeBoard(board.root);
  for (int version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    ASSERT_NO_FATAL_FAILURE(CutByTheReleaseBefore(board, version));
    EXPECT_EQ(RestartAndCompare(board, Restart::kFinish, processed), std::vector<std::string>{});

    // Undone, every file is as before the run; the log, which the cut run
    // had not reached, has the undo's block after its earlier text.
    ASSERT_NO_FATAL_FAILURE(CutByTheReleaseBefore(board, version));
    board.undo = true;
    const RunResult undone = board.Run(nullptr);
    // Cleared at once, since the next version's cut runs on this same board and must not be an
    // undo.
    board.undo = false;
    EXPECT_EQ(undone.exitCode, 0) << undone.lastWords;
    EXPECT_NE(undone.noticeScreens.find("Undo is complete!"), std::string::npos);
    Tree expected = board.before, now = ReadWholeBoard(board.root);
    // The log is taken out of both trees and judged separately, because the undo adds to it and a
    // plain comparison would differ.
    const std::string earlierLog = expected["DORVANE.LOG"], log = now["DORVANE.LOG"];
    expected.erase("DORVANE.LOG");
    now.erase("DORVANE.LOG");
    EXPECT_EQ(Differences(expected, now), std::vector<std::string>{});
    // The earlier text counts only up to its 0x1A, the DOS end-of-file mark, as new text may take
    // that place; without a mark the whole text is compared. Finding it at position 0 means the
    // log starts with it.
    EXPECT_EQ(log.rfind(earlierLog.substr(0, earlierLog.find('\x1A')), 0), 0u) << log;
    EXPECT_NE(log.find("Undo of the run of "), std::string::npos) << log;
    EXPECT_FALSE(JournalLeft(board));
  }
}

}  // namespace
