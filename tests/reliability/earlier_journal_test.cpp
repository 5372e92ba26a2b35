// A run cut short by the release before, whose journal is of its version
// (2, or 1 before that): after the upgrade the next start finishes it, or
// --undo undoes it, exactly as a run cut by this release.
#include <sstream>

#include "reliability/untrusted_board_support.h"
#include "shell/journal.h"

namespace {

using namespace reliability;

std::string Hex(const std::string& text) {
  if (text.empty()) return "-";
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The moves' names in their directory, as the release before wrote them.
std::string MoveDirectoryOf(const board::MessageMove& move) {
  const std::size_t slash = move.from.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string directory = move.from.substr(0, slash + 1);
  return move.to.starts_with(directory) && move.to.size() > directory.size() && move.from.size() > directory.size()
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
  out << "date " << journal.date.year << " " << journal.date.month << " " << journal.date.day << "\n";
  for (const auto& [letter, directory] : journal.drives)
    out << "drive " << Hex(std::string(1, letter)) << " " << Hex(directory) << "\n";
  const config::Settings& s = journal.settings;
  out << "settings";
  for (bool flag : {s.AREAS, s.SORT, s.LogActions, s.AREASFILE, s.WILDCAT, s.WILDMAIL, s.WILDMAIL3, s.GOMAIL, s.TNET,
                    s.TNETFILE})
    out << " " << flag;
  for (const std::string& text : {s.AreasFileList, s.WildcatDir, s.MailerDir, s.GoMailDir, s.TnetFileList})
    out << " " << Hex(text);
  out << "\n";
  out << "initial " << journal.initialConfCount << "\n";
  for (const shell::JournalConference& conf : journal.conferences)
    out << "conf " << conf.number << " " << conf.deleted << " " << conf.cleared << " " << Hex(conf.name) << " "
        << Hex(conf.msgPath) << "\n";
  for (const shell::JournalFile& file : journal.files) {
    const dos::Identity& id = file.identity;
    out << "file " << Hex(file.step) << " " << Hex(file.dosPath) << " " << Hex(file.hostPath) << " " << file.primary
        << " " << id.exists << " " << id.device << " " << id.inode << " " << id.size << " " << id.modified << "\n";
  }
  std::string moveDirectory;
  for (const board::MessageMove& move : journal.messages.moves) {
    const std::string directory = MoveDirectoryOf(move);
    if (directory != moveDirectory) out << "movedir " << Hex(directory) << "\n";
    moveDirectory = directory;
    const std::size_t skip = directory.empty() ? 0 : directory.size() + 1;
    out << "move " << Hex(move.from.substr(skip)) << " " << Hex(move.to.substr(skip)) << " " << move.inode << " "
        << move.conference << " " << static_cast<int>(move.stage) << "\n";
  }
  for (const std::string& directory : journal.messages.directories) out << "msgdir " << Hex(directory) << "\n";
  for (const board::MessageShow& show : journal.messages.shows)
    out << "show " << show.before << " " << show.conference << " " << static_cast<int>(show.stage) << "\n";
  out << "log " << journal.log.existed << " " << journal.log.size << " " << Hex(journal.log.tail) << "\n";
  for (const std::string& directory : journal.dropDirectories) out << "drop " << Hex(directory) << "\n";
  for (const std::string& directory : journal.keepDirectories) out << "keep " << Hex(directory) << "\n";
  for (const auto& [directory, names] : journal.dropEntries)
    for (const auto& [name, entry] : names) {
      const dos::Identity& id = entry.identity;
      if (v2)
        out << "dropentry " << Hex(directory) << " " << Hex(name) << " " << static_cast<int>(entry.check) << " "
            << id.exists << " " << id.device << " " << id.inode << " " << id.size << " " << id.modified << " "
            << id.regular << "\n";
    }
  out << "undokept " << journal.undoKept << "\n";
  if (v2 && !journal.boardDirectory.empty()) out << "board " << Hex(journal.boardDirectory) << "\n";
  if (v2 && !journal.logPath.empty()) out << "logpath " << Hex(journal.logPath) << "\n";
  out << "begin\n";
  for (const auto& [hostPath, id] : journal.left)
    if (v2)
      out << "left " << Hex(hostPath) << " " << id.exists << " " << id.device << " " << id.inode << " " << id.size
          << " " << id.modified << " " << id.regular << "\n";
  for (const std::string& unit : journal.done) out << "done " << unit << "\n";
  if (journal.complete) out << "complete\n";
  if (journal.undoing) out << "undo\n";
  return out.str();
}

// The board with the journal of the cut run rewritten as that version's.
void CutByTheReleaseBefore(SweepBoard& board, int version) {
  board.Reset();
  ASSERT_NO_FATAL_FAILURE(RunCutAt(board, shell::DoneLine("UpdateMessageBase") + "\n"));
  const std::optional<shell::RunJournal> journal = shell::ParseJournal(support::ReadFile(JournalPath(board)));
  ASSERT_TRUE(journal.has_value());
  ASSERT_FALSE(journal->complete);
  support::WriteFile(JournalPath(board), EarlierJournalText(*journal, version));
}

TEST(EarlierJournal, ARunCutByTheReleaseBeforeIsFinishedOrUndoneAfterTheUpgrade) {
  SweepBoard board;
  GiveToAccount(board);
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
    board.undo = false;
    EXPECT_EQ(undone.exitCode, 0) << undone.lastWords;
    EXPECT_NE(undone.noticeScreens.find("Undo is complete!"), std::string::npos);
    Tree expected = board.before, now = ReadWholeBoard(board.root);
    const std::string earlierLog = expected["DORVANE.LOG"], log = now["DORVANE.LOG"];
    expected.erase("DORVANE.LOG");
    now.erase("DORVANE.LOG");
    EXPECT_EQ(Differences(expected, now), std::vector<std::string>{});
    EXPECT_EQ(log.rfind(earlierLog.substr(0, earlierLog.find('\x1A')), 0), 0u) << log;
    EXPECT_NE(log.find("Undo of the run of "), std::string::npos) << log;
    EXPECT_FALSE(JournalLeft(board));
  }
}

}  // namespace
