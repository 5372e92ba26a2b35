// The journal's text form: what is written is read back whole, a last line
// cut short by a crash never happened, and damage is not taken for a run;
// journals of the releases before are read as the runs they record.
#include "shell/journal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/earlier_journals.h"

namespace {

shell::RunJournal SampleJournal() {
  shell::RunJournal journal;
  journal.Date = {2026, 12, 24};
  journal.Drives = {{'C', "/srv/bbs c"}};
  journal.Settings.WildcatDir = "C:\\WC\\";
  journal.Settings.LogActions = true;
  journal.InitialConfCount = 3;
  journal.Conferences = {{2, false, false, "Net Mail 2", "C:\\WC\\MSGS\\"}, {0, true, false, "Chat", ""},
                         {1, false, true, "Odd \"name\" \n\x1A", "C:\\WC\\MSGS\\"}};
  journal.Files = {{"UpdateConfDesc", "C:\\WC\\CONFDESC.DAT", "/srv/bbs c/WC/CONFDESC.DAT", {true, 1, 2, 600, 42}, true},
                   {"UpdateConfDesc", "C:\\WC\\CONFDESC.DVN", "/srv/bbs c/WC/CONFDESC.DVN", {}, false}};
  journal.Messages.Moves = {
      {"/srv/bbs c/WC/MSGS/MSG003.DAT", "/srv/bbs c/WC/MSGS/DORVANE.UND/MSG003.DAT", 76, 1, board::MoveStage::kDeletion},
      {"/srv/bbs c/WC/MSGS/MSG002.DAT", "/srv/bbs c/WC/MSGS/MSG000.$AT", 77, 0, board::MoveStage::kToTemporary},
      {"/srv/bbs c/MSG\n 1", "/srv/bbs c/WC/MSG 1", 78, 2, board::MoveStage::kToFinal},
      {"/srv/bbs c/WC/MSGS/orig$$.000", "/srv/bbs c/WC/MSGS/origin.000", 79, 0, board::MoveStage::kToFinal}};
  journal.Messages.Directories = {"/srv/bbs c/WC/MSGS"};
  journal.Messages.Shows = {{0, 0, board::MoveStage::kToTemporary}, {1, 2, board::MoveStage::kToFinal}};
  journal.Log = {true, 300, std::string("tail\r\n\x1A", 7)};
  journal.KeepDirectories = {"/srv/bbs c/WC/DORVANE.UND"};
  journal.DropDirectories = journal.KeepDirectories;
  journal.Done = {"drop", "keep", "UpdateConfDesc"};
  return journal;
}

TEST(Journal, TextIsReadBackWhole) {
  const shell::RunJournal journal = SampleJournal();
  const std::optional<shell::RunJournal> read = shell::ParseJournal(shell::JournalText(journal));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(shell::JournalText(*read), shell::JournalText(journal));
  EXPECT_EQ(read->Conferences[2].Name, journal.Conferences[2].Name);
  EXPECT_EQ(read->Files[0].Identity, journal.Files[0].Identity);
  EXPECT_FALSE(read->Files[1].Primary);
  ASSERT_EQ(read->Messages.Moves.size(), journal.Messages.Moves.size());
  for (std::size_t index = 0; index < journal.Messages.Moves.size(); ++index) {
    EXPECT_EQ(read->Messages.Moves[index].From, journal.Messages.Moves[index].From);
    EXPECT_EQ(read->Messages.Moves[index].To, journal.Messages.Moves[index].To);
    EXPECT_EQ(read->Messages.Moves[index].Inode, journal.Messages.Moves[index].Inode);
  }
  EXPECT_EQ(read->Messages.Moves[1].Stage, board::MoveStage::kToTemporary);
  ASSERT_EQ(read->Messages.Shows.size(), 2u);
  EXPECT_EQ(read->Messages.Shows[1].Before, 1u);
  EXPECT_EQ(read->Messages.Shows[1].Conference, 2u);
  EXPECT_EQ(read->Messages.Shows[1].Stage, board::MoveStage::kToFinal);
  EXPECT_EQ(read->Log.Tail, journal.Log.Tail);
  EXPECT_EQ(read->Done, journal.Done);
  EXPECT_FALSE(read->Complete);
}

// A move's directory is written once for the moves in it, not on each.
TEST(Journal, MovesNameTheirDirectoryOnce) {
  const std::string text = shell::JournalText(SampleJournal());
  std::size_t directories = 0;
  for (std::size_t at = text.find("\nmovedir "); at != std::string::npos; at = text.find("\nmovedir ", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u);  // MSGS, the directory above it, MSGS again
}

TEST(Journal, ProgressLinesAndALastLineCutShort) {
  const std::string text = shell::JournalText(SampleJournal());
  struct Case {
    std::string appended;
    bool complete, undoing, logDone;
  };
  const Case cases[] = {
      {shell::DoneLine("log") + "\ncomplete\n", true, false, true},
      {shell::DoneLine("log") + "\ncompl", false, false, true},  // cut inside its last line
      {"complete\nundo\n" + shell::UndoLogLine({true, 5, "ab"}) + "\n", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appended);
    const std::optional<shell::RunJournal> read = shell::ParseJournal(text + c.appended);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Complete, c.complete);
    EXPECT_EQ(read->Undoing, c.undoing);
    EXPECT_EQ(read->Done.count("log") != 0, c.logDone);
    EXPECT_EQ(read->UndoLog.has_value(), c.undoing);
  }
}

TEST(Journal, DamageIsNotARun) {
  const std::string text = shell::JournalText(SampleJournal());
  EXPECT_FALSE(shell::ParseJournal(""));
  EXPECT_FALSE(shell::ParseJournal("DORVANE JOURNAL 9\nbegin\n"));
  EXPECT_FALSE(shell::ParseJournal(text.substr(0, text.find("begin"))));  // cut before its first unit
  EXPECT_FALSE(shell::ParseJournal(text + "conf x\n"));
  EXPECT_FALSE(shell::ParseJournal(text + "file 4g\n"));
}

// The sample with a record of every kind (the journal of
// earlier::kVersion2Sample).
shell::RunJournal FullSampleJournal() {
  shell::RunJournal journal = SampleJournal();
  journal.Messages.Moves = {journal.Messages.Moves[0], journal.Messages.Moves[2]};
  journal.Messages.Shows = {journal.Messages.Shows[1]};
  journal.DropEntries["/srv/bbs c/WC/DORVANE.UND"]["CONFDESC.DAT"] = {shell::KeptEntry::Check::kInode,
                                                                     {true, 1, 9, 600, 41}};
  journal.BoardDirectory = "/srv/bbs c/WC";
  journal.LogPath = "/srv/bbs c/DORVANE.LOG";
  journal.Left["/srv/bbs c/WC/CONFDESC.DAT"] = {true, 1, 5, 610, 43};
  journal.Complete = journal.Undoing = true;
  journal.UndoLog = actionlog::LogState{true, 5, "ab"};
  journal.Reinode = {{78, 80}};
  return journal;
}

// What version 1 recorded of it: no board, no log path, no undo data of
// the run before, nothing of what the steps left.
shell::RunJournal FullSampleAsVersion1() {
  shell::RunJournal journal = FullSampleJournal();
  journal.DropEntries.clear();
  journal.BoardDirectory.clear();
  journal.LogPath.clear();
  journal.Left.clear();
  journal.Reinode.clear();
  return journal;
}

// Host paths with every byte: blanks, '=', '%', line ends, control bytes
// and bytes that are not UTF-8.
shell::RunJournal OddPathsJournal() {
  shell::RunJournal journal = FullSampleJournal();
  std::string odd = "/srv/a b=c%d\t\r\n";
  for (int byte = 0; byte < 256; ++byte) odd += static_cast<char>(byte);
  journal.Files[0].HostPath = odd;
  journal.Messages.Moves[0].From = odd + "/MSG003.DAT";
  journal.Messages.Moves[0].To = odd + "/DORVANE.UND/MSG003.DAT";
  journal.LogPath = odd + "/=";
  journal.Left = {{odd, {true, 1, 5, 610, 43}}, {"", {}}};
  journal.Conferences[0].Name = std::string("\xff\xfe=%20", 6);
  return journal;
}

TEST(Journal, EveryVersionIsReadAsTheRunItRecords) {
  struct Case {
    const char* name;
    std::string text;
    shell::RunJournal run;
  };
  const Case cases[] = {
      {"version 1", earlier::kVersion1Sample, FullSampleAsVersion1()},
      {"version 2", earlier::kVersion2Sample, FullSampleJournal()},
      {"version 3", shell::JournalText(FullSampleJournal()), FullSampleJournal()},
      {"paths with odd bytes", shell::JournalText(OddPathsJournal()), OddPathsJournal()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<shell::RunJournal> read = shell::ParseJournal(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(shell::JournalText(*read), shell::JournalText(c.run));
    EXPECT_EQ(read->Files[0].HostPath, c.run.Files[0].HostPath);
    EXPECT_EQ(read->Messages.Moves[0].From, c.run.Messages.Moves[0].From);
    EXPECT_EQ(read->LogPath, c.run.LogPath);
    EXPECT_EQ(read->Left, c.run.Left);
    EXPECT_EQ(read->Conferences[0].Name, c.run.Conferences[0].Name);
  }
}

// Each value is one word of printable bytes, whatever it holds.
TEST(Journal, ValuesAreWordsOfPrintableBytes) {
  const std::string text = shell::JournalText(OddPathsJournal());
  const std::string plain = shell::JournalText(FullSampleJournal());
  // One line a record: the plain sample's, and one more left record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(plain.begin(), plain.end(), '\n') + 1);
  for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 0x7F)) << static_cast<int>(c);
  EXPECT_NE(text.find(" hostpath=/srv/a%20b%3Dc%25d%09%0D%0A%00%01"), std::string::npos);
}

// Journals the release before wrote of real runs: the first, and the same
// edit again, which drops the first run's undo data.
TEST(Journal, RealRunsOfTheReleaseBeforeAreRead) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t conferences, files, moves, dropDirectories;  // of the undo data dropped
  };
  const Case cases[] = {
      {"first run", earlier::kVersion2FirstRun, 3, 12, 15, 0},
      {"second run", earlier::kVersion2SecondRun, 2, 12, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<shell::RunJournal> read = shell::ParseJournal(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Conferences.size(), c.conferences);
    EXPECT_EQ(read->Files.size(), c.files);
    EXPECT_EQ(read->Files[0].HostPath, "/tmp/bbs/WC/CONFDESC.DAT");
    EXPECT_EQ(read->Files[0].DosPath, "C:\\WC\\CONFDESC.DAT");
    EXPECT_EQ(read->Messages.Moves.size(), c.moves);
    EXPECT_EQ(read->Messages.Moves.back().From.rfind("/tmp/bbs/WC/MSGS/", 0), 0u);
    EXPECT_EQ(read->Messages.Directories, (std::vector<std::string>{"/tmp/bbs/WC/MSGS", "/tmp/bbs/WC/MSGS2"}));
    EXPECT_EQ(read->DropEntries.size(), c.dropDirectories);
    EXPECT_EQ(read->DropDirectories.size(), c.dropDirectories);
    EXPECT_EQ(read->BoardDirectory, "/tmp/bbs/WC");
    EXPECT_EQ(read->LogPath, "/tmp/bbs/DORVANE.LOG");
    EXPECT_EQ(read->Drives.at('C'), "/tmp/bbs");
    EXPECT_EQ(read->Settings.WildcatDir, "C:\\WC\\");
    EXPECT_TRUE(read->Settings.LogActions);
    EXPECT_EQ(read->Left.size(), 17u);
    EXPECT_EQ(read->Done.size(), 12u);
    EXPECT_EQ(read->Done.count("UpdateMessageBase"), 1u);
    EXPECT_TRUE(read->Complete);
    EXPECT_FALSE(read->Undoing);
    const std::optional<shell::RunJournal> again = shell::ParseJournal(shell::JournalText(*read));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(shell::JournalText(*again), shell::JournalText(*read));
  }
}

// A record that is not whole and only what it should be is damage (or a
// journal of a later release): never a run with a field left at its default.
TEST(Journal, ARecordNotAsWrittenIsNotARun) {
  const std::string text = shell::JournalText(SampleJournal());
  const std::string version2 = earlier::kVersion2Sample;
  const std::pair<const char*, std::string> cases[] = {
      {"an unknown kind", text + "colour value=red\n"},
      {"an unknown key", text + "undokept kept=1 colour=red\n"},
      {"a key missing", text + "show before=1 stage=2\n"},
      {"a key twice", text + "undokept kept=1 kept=0\n"},
      {"a key without its value's '='", text + "undokept kept\n"},
      {"a value of version 2", text + "undokept 1\n"},
      {"an escape cut short", text + "logpath path=/srv/a%2\n"},
      {"an escape not hexadecimal", text + "logpath path=/srv/a%G0\n"},
      {"a number with more after it", text + "initial count=3x\n"},
      {"a number too large", text + "initial count=65536\n"},
      {"a flag that is not 0 or 1", text + "undokept kept=2\n"},
      {"a stage that is none", text + "show before=1 conference=2 stage=3\n"},
      {"a record of version 3 in version 2", version2 + "initial count=3\n"},
      {"a field too many in version 2", version2 + "initial 3 4\n"},
      {"a field too few in version 2", version2 + "show 1 2\n"},
      {"a later version", "DORVANE JOURNAL 4" + text.substr(text.find('\n'))},
  };
  ASSERT_TRUE(shell::ParseJournal(text + "undokept kept=1\n"));
  ASSERT_TRUE(shell::ParseJournal(version2 + "initial 3\n"));
  for (const auto& [name, damaged] : cases) EXPECT_FALSE(shell::ParseJournal(damaged)) << name;
}

}  // namespace
