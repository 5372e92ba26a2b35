// The journal's text form: what is written is read back whole, a last line
// cut short by a crash never happened, and damage is not taken for a run.
#include "shell/journal.h"

#include <gtest/gtest.h>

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
    const char* appended;
    bool complete, undoing, logDone;
  };
  const Case cases[] = {
      {"done log\ncomplete\n", true, false, true},
      {"done log\ncompl", false, false, true},  // cut inside its last line
      {"complete\nundo\nundolog 1 5 6162\n", true, true, false},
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

}  // namespace
