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
  journal.date = {2026, 12, 24};
  journal.drives = {{'C', "/srv/bbs c"}};
  journal.settings.WildcatDir = "C:\\WC\\";
  journal.settings.LogActions = true;
  journal.initialConfCount = 3;
  journal.conferences = {{2, false, false, "Net Mail 2", "C:\\WC\\MSGS\\"}, {0, true, false, "Chat", ""},
                         {1, false, true, "Odd \"name\" \n\x1A", "C:\\WC\\MSGS\\"}};
  journal.files = {{"UpdateConfDesc", "C:\\WC\\CONFDESC.DAT", "/srv/bbs c/WC/CONFDESC.DAT", {true, 1, 2, 600, 42}, true},
                   {"UpdateConfDesc", "C:\\WC\\CONFDESC.DVN", "/srv/bbs c/WC/CONFDESC.DVN", {}, false}};
  journal.messages.moves = {
      {"/srv/bbs c/WC/MSGS/MSG003.DAT", "/srv/bbs c/WC/MSGS/DORVANE.UND/MSG003.DAT", 76, 1, board::MoveStage::kDeletion},
      {"/srv/bbs c/WC/MSGS/MSG002.DAT", "/srv/bbs c/WC/MSGS/MSG000.$AT", 77, 0, board::MoveStage::kToTemporary},
      {"/srv/bbs c/MSG\n 1", "/srv/bbs c/WC/MSG 1", 78, 2, board::MoveStage::kToFinal},
      {"/srv/bbs c/WC/MSGS/orig$$.000", "/srv/bbs c/WC/MSGS/origin.000", 79, 0, board::MoveStage::kToFinal}};
  journal.messages.directories = {"/srv/bbs c/WC/MSGS"};
  journal.messages.shows = {{0, 0, board::MoveStage::kToTemporary}, {1, 2, board::MoveStage::kToFinal}};
  journal.log = {true, 300, std::string("tail\r\n\x1A", 7)};
  journal.keepDirectories = {"/srv/bbs c/WC/DORVANE.UND"};
  journal.dropDirectories = journal.keepDirectories;
  journal.done = {"drop", "keep", "UpdateConfDesc"};
  return journal;
}

TEST(Journal, TextIsReadBackWhole) {
  const shell::RunJournal journal = SampleJournal();
  const std::optional<shell::RunJournal> read = shell::ParseJournal(shell::JournalText(journal));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(shell::JournalText(*read), shell::JournalText(journal));
  EXPECT_EQ(read->conferences[2].name, journal.conferences[2].name);
  EXPECT_EQ(read->files[0].identity, journal.files[0].identity);
  EXPECT_FALSE(read->files[1].primary);
  ASSERT_EQ(read->messages.moves.size(), journal.messages.moves.size());
  for (std::size_t index = 0; index < journal.messages.moves.size(); ++index) {
    EXPECT_EQ(read->messages.moves[index].from, journal.messages.moves[index].from);
    EXPECT_EQ(read->messages.moves[index].to, journal.messages.moves[index].to);
    EXPECT_EQ(read->messages.moves[index].inode, journal.messages.moves[index].inode);
  }
  EXPECT_EQ(read->messages.moves[1].stage, board::MoveStage::kToTemporary);
  ASSERT_EQ(read->messages.shows.size(), 2u);
  EXPECT_EQ(read->messages.shows[1].before, 1u);
  EXPECT_EQ(read->messages.shows[1].conference, 2u);
  EXPECT_EQ(read->messages.shows[1].stage, board::MoveStage::kToFinal);
  EXPECT_EQ(read->log.tail, journal.log.tail);
  EXPECT_EQ(read->done, journal.done);
  EXPECT_FALSE(read->complete);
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
    EXPECT_EQ(read->complete, c.complete);
    EXPECT_EQ(read->undoing, c.undoing);
    EXPECT_EQ(read->done.count("log") != 0, c.logDone);
    EXPECT_EQ(read->undoLog.has_value(), c.undoing);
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
  journal.messages.moves = {journal.messages.moves[0], journal.messages.moves[2]};
  journal.messages.shows = {journal.messages.shows[1]};
  journal.dropEntries["/srv/bbs c/WC/DORVANE.UND"]["CONFDESC.DAT"] = {shell::KeptEntry::Check::kInode,
                                                                     {true, 1, 9, 600, 41}};
  journal.boardDirectory = "/srv/bbs c/WC";
  journal.logPath = "/srv/bbs c/DORVANE.LOG";
  journal.left["/srv/bbs c/WC/CONFDESC.DAT"] = {true, 1, 5, 610, 43};
  journal.complete = journal.undoing = true;
  journal.undoLog = actionlog::LogState{true, 5, "ab"};
  journal.reinode = {{78, 80}};
  return journal;
}

// What version 1 recorded of it: no board, no log path, no undo data of
// the run before, nothing of what the steps left.
shell::RunJournal FullSampleAsVersion1() {
  shell::RunJournal journal = FullSampleJournal();
  journal.dropEntries.clear();
  journal.boardDirectory.clear();
  journal.logPath.clear();
  journal.left.clear();
  journal.reinode.clear();
  return journal;
}

// Host paths with every byte: blanks, '=', '%', line ends, control bytes
// and bytes that are not UTF-8.
shell::RunJournal OddPathsJournal() {
  shell::RunJournal journal = FullSampleJournal();
  std::string odd = "/srv/a b=c%d\t\r\n";
  for (int byte = 0; byte < 256; ++byte) odd += static_cast<char>(byte);
  journal.files[0].hostPath = odd;
  journal.messages.moves[0].from = odd + "/MSG003.DAT";
  journal.messages.moves[0].to = odd + "/DORVANE.UND/MSG003.DAT";
  journal.logPath = odd + "/=";
  journal.left = {{odd, {true, 1, 5, 610, 43}}, {"", {}}};
  journal.conferences[0].name = std::string("\xff\xfe=%20", 6);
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
    EXPECT_EQ(read->files[0].hostPath, c.run.files[0].hostPath);
    EXPECT_EQ(read->messages.moves[0].from, c.run.messages.moves[0].from);
    EXPECT_EQ(read->logPath, c.run.logPath);
    EXPECT_EQ(read->left, c.run.left);
    EXPECT_EQ(read->conferences[0].name, c.run.conferences[0].name);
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
    EXPECT_EQ(read->conferences.size(), c.conferences);
    EXPECT_EQ(read->files.size(), c.files);
    EXPECT_EQ(read->files[0].hostPath, "/tmp/bbs/WC/CONFDESC.DAT");
    EXPECT_EQ(read->files[0].dosPath, "C:\\WC\\CONFDESC.DAT");
    EXPECT_EQ(read->messages.moves.size(), c.moves);
    EXPECT_EQ(read->messages.moves.back().from.rfind("/tmp/bbs/WC/MSGS/", 0), 0u);
    EXPECT_EQ(read->messages.directories, (std::vector<std::string>{"/tmp/bbs/WC/MSGS", "/tmp/bbs/WC/MSGS2"}));
    EXPECT_EQ(read->dropEntries.size(), c.dropDirectories);
    EXPECT_EQ(read->dropDirectories.size(), c.dropDirectories);
    EXPECT_EQ(read->boardDirectory, "/tmp/bbs/WC");
    EXPECT_EQ(read->logPath, "/tmp/bbs/DORVANE.LOG");
    EXPECT_EQ(read->drives.at('C'), "/tmp/bbs");
    EXPECT_EQ(read->settings.WildcatDir, "C:\\WC\\");
    EXPECT_TRUE(read->settings.LogActions);
    EXPECT_EQ(read->left.size(), 17u);
    EXPECT_EQ(read->done.size(), 12u);
    EXPECT_EQ(read->done.count("UpdateMessageBase"), 1u);
    EXPECT_TRUE(read->complete);
    EXPECT_FALSE(read->undoing);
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
