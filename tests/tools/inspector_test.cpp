// The board inspector on sample boards: the report, the diffs after a real
// run of the updaters, what it marks when a file does not follow the
// renumbering, that it never writes, and its command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "board_builder/mailer_files.h"
#include "conferences/check_deletion_space.h"
#include "conferences/layouts.h"
#include "conferences/load_conf_list.h"
#include "shell/run_state.h"
#include "dos/host/board_lock.h"
#include "config/read_configuration.h"
#include "inspector/inspector.h"
#include "inspector/text_columns.h"
#include "shell/run.h"
#include "shell/executor.h"
#include "shell/steps.h"
#include "support/files.h"
#include "support/holding_process.h"
#include "support/run_state_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The updaters in their fixed order, from CONFDESC.DAT to the TNET files,
// without a journal.
void RunUpdaters(shell::RunState& state) {
  for (const shell::Step& step : shell::ProcessingSteps()) shell::CarryOutStep(state, step);
}

using support::Bytes;
using support::ReadFile;
using support::TempDir;
using support::WriteFile;

void PatchBytes(const fs::path& path, std::size_t offset, const Bytes& bytes) {
  std::string text = ReadFile(path);
  for (std::size_t i = 0; i < bytes.size(); ++i) text[offset + i] = static_cast<char>(bytes[i]);
  WriteFile(path, text);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The first line holding every one of the pieces, or nullopt.
std::optional<std::string> LineWith(const std::string& text, const std::vector<std::string>& pieces) {
  for (const std::string& line : Lines(text)) {
    bool all = true;
    for (const std::string& piece : pieces) all = all && line.find(piece) != std::string::npos;
    if (all) return line;
  }
  return std::nullopt;
}

// A sample board in a fresh directory, and Dorvane's processing of it.
struct SampleBoard {
  TempDir temp;
  std::string dir = temp.path;
  builder::BoardOptions options;

  explicit SampleBoard(const builder::BoardOptions& boardOptions) : options(boardOptions) {
    builder::BuildBoard(dir, options);
  }

  fs::path Wildcat(const std::string& name) const { return builder::WildcatHostDir(dir) + name; }
  fs::path Users(const std::string& name) const { return builder::UserHostDir(dir) + name; }
  fs::path Mail(const std::string& name) const { return builder::MailHostDir(dir) + name; }

  // The run after the editor: configuration, loading, the edit, then every
  // updater in the order of the run sequence.
  void Process(const std::function<void(conferences::ConfList&)>& edit) {
    support::HeadlessRun run;
    shell::RunState& state = run.state;
    for (std::string line : Lines(ReadFile(dir + "/DORVANE.CFG"))) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      config::ApplyConfigurationLine(line, state.Settings, state.Dos);
    }
    conferences::CheckDeletionSpace(state.Dos, state.Screen, state.Settings, state.Board);
    conferences::LoadConfList(state.Dos, state.Screen, state.Settings, state.Board);
    edit(state.Board.ConfList);
    state.Board.ChangesMade = true;
    state.Processing = true;
    RunUpdaters(state);
  }

  // A copy of the board in a directory of its own, its DRIVE line moved along.
  std::string CopyTo(const std::string& target) const {
    fs::copy(dir, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string configuration = ReadFile(target + "/DORVANE.CFG");
    for (std::size_t at; (at = configuration.find(dir)) != std::string::npos;) configuration.replace(at, dir.size(), target);
    WriteFile(target + "/DORVANE.CFG", configuration);
    return target;
  }
};

conferences::ConfIterator Node(conferences::ConfList& list, uint16_t number) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->Number == number) return it;
  throw std::runtime_error("no conference " + std::to_string(number));
}

// The sample edit: 9 to the front, 3 deleted, 5 cleared. New numbers:
// 9 -> 0, 0-2 -> 1-3, 4 stays 4, 5 (cleared) stays 5, 6-8 stay.
void SampleEdit(conferences::ConfList& list) {
  list.splice(list.begin(), list, Node(list, 9));
  Node(list, 3)->Deleted = true;
  Node(list, 5)->Cleared = true;
}

builder::BoardOptions EveryMailFile() {
  builder::BoardOptions options;
  options.Mailers = options.Tnet = options.Tomcat = options.Sort = options.Log = true;
  return options;
}

TEST(InspectorText, RangesAndColumns) {
  struct Case {
    std::vector<unsigned> numbers;
    std::string expected;
  };
  const Case cases[] = {{{}, "none"}, {{4}, "4"}, {{0, 1, 2, 5, 7, 8}, "0-2, 5, 7-8"}, {{9, 3, 3, 2}, "2-3, 9"}};
  for (const Case& c : cases) EXPECT_EQ(inspector::Ranges(c.numbers), c.expected);
  EXPECT_EQ(inspector::Ranges({1, 3, 5, 7, 9, 11, 13}, 20), "1, 3, ... (7 in all)");
  EXPECT_EQ(inspector::Ranges({1, 3, 5}, 20), "1, 3, 5");
  // Code page 437 letters are shown as such and take one column each.
  EXPECT_EQ(inspector::Printable("Caf\x82 \x01"), "Café .");
  EXPECT_EQ(inspector::PadRight(inspector::Printable("\x82"), 3), "é  ");
  EXPECT_EQ(inspector::RenderTable({{"a", "1", "x"}, {"bbb", "22", "y"}}, {false, true}), "  a     1  x\n  bbb  22  y\n");
}

TEST(InspectBoard, ShowsConferencesLevelsAndUsersAsTheBoardHoldsThem) {
  SampleBoard board(EveryMailFile());
  const std::string report = inspector::InspectBoard(board.dir, {});
  SCOPED_TRACE(report);
  EXPECT_NE(report.find("Drive C:     " + board.dir), std::string::npos);
  EXPECT_NE(report.find("Conferences: 10 in CONFDESC.DAT, MAKEWILD.DAT counts 10"), std::string::npos);
  for (int k = 0; k < 10; ++k) {
    auto line = LineWith(report, {builder::ConferenceName(k) + "  "});
    ASSERT_TRUE(line) << k;
    EXPECT_EQ(Words(*line)[0], std::to_string(k));
    // After the name: MAKEWILD, NODEINFO, the five message-base files.
    const std::string name = builder::ConferenceName(k);
    std::vector<std::string> words = Words(line->substr(line->find(name) + name.size()));
    ASSERT_GE(words.size(), 7u) << *line;
    EXPECT_EQ(words[0], builder::ActiveInMakeWild(k) ? "active" : "-") << *line;
    EXPECT_EQ(words[1], builder::ActiveInNodeInfo(k) ? "active" : "-") << *line;
    EXPECT_EQ(words[5], builder::HasMessageFile(board.options, k, "CRC") ? "CRC" : "---") << *line;
    EXPECT_EQ(words[6], builder::HasMessageFile(board.options, k, "ORIGIN") ? "origin" : "------") << *line;
    EXPECT_EQ(line->find("in C:\\WC\\MSGS2\\") != std::string::npos, k == builder::kSeparateMsgConference) << *line;
  }
  for (int level = 0; level < board.options.SecurityLevels; ++level) {
    std::vector<unsigned> allowed;
    for (int k = 0; k < 10; ++k)
      if (builder::AllowedByLevel(level, k)) allowed.push_back(static_cast<unsigned>(k));
    auto line = LineWith(report, {"Level " + std::to_string(level * 10) + " "});
    ASSERT_TRUE(line) << level;
    EXPECT_NE(line->find("  " + std::to_string(allowed.size()) + "  "), std::string::npos) << *line;
    EXPECT_NE(line->find(inspector::Ranges(allowed)), std::string::npos) << *line;
  }
  for (int u = 0; u < board.options.Users; ++u) {
    auto line = LineWith(report, {builder::UserName(u) + " "});
    ASSERT_TRUE(line) << u;
    EXPECT_EQ(Words(*line)[3].substr(0, Words(*line)[3].find('?')), std::to_string(builder::UserConferenceField(u, 10)));
    EXPECT_EQ(line->find("passed over") != std::string::npos, u == builder::kPassedOverUser) << *line;
  }
  EXPECT_TRUE(LineWith(report, {"GOMAIL.DAT", "C:\\MAIL\\GOMAIL.DAT",
                                "GoMailConf " + std::to_string(builder::GoMailConference(board.options))}));
  EXPECT_NE(report.find("Backups (.DVN): none"), std::string::npos);
  // The builder's stray bit past the last conference is pointed out.
  EXPECT_NE(report.find("MAKEWILD.DAT marks 10 active, which is no conference"), std::string::npos);
}

TEST(InspectBoard, NamesTheConferencesOfEveryMailFileAsTheUpdatersReadThem) {
  SampleBoard board(EveryMailFile());
  WriteFile(board.Mail("AREAS.BBS"),
            "5 first line is copied\r\n; 6 comment\r\nP 6 pass-through\r\n5 FIDO\r\n05,OTHER\r\n 7\tTABBED\r\n"
            "1234 BIG\r\nTAG 3\r\n12 GONE\r\n");
  WriteFile(board.Mail("WM.CFG"), "; NETMAIL 4\r\n  NETMAIL 3 ; fido\r\nnetmail 2\r\n");
  WriteFile(board.Wildcat("TNET.CFG"), "CONF 2\r\nCONF 8\r\na\r\nb\r\nc\r\nCONF=4\r\n;CONF 6\r\nx\r\ny\r\nz\r\nw\r\n");
  WriteFile(board.Wildcat("TOMCAT.CFG"), "SHORTNAME 4 AREA4\r\nSHORTNAME=5\r\n  shortname, 05\r\nSHORTNAME\r\n");
  PatchBytes(board.Mail("GOMAIL.DAT"), conferences::gomail::kGoMailConf, {12, 0});
  const std::string report = inspector::InspectBoard(board.dir, {});
  SCOPED_TRACE(report);
  struct Case {
    std::string file, named;
  };
  const Case cases[] = {
      {"AREAS.BBS", "5, 7 (5 lines); no conference: 1234, 12"},
      {"WM.CFG", "NETMAIL 3 (Ham Radio 3)"},
      {"TNET.CFG", "CONF 2, 6 (2 blocks)"},
      {"TOMCAT.CFG", "SHORTNAME 4 (3 lines); no conference: 05, (no number)"},
      {"GOMAIL.DAT", "GoMailConf 12 (no such conference)"},
  };
  for (const Case& c : cases) {
    auto line = LineWith(report, {"  " + c.file + " "});
    ASSERT_TRUE(line) << c.file;
    EXPECT_TRUE(line->ends_with(c.named)) << *line;
  }
  EXPECT_NE(report.find("AREAS.BBS: 2 lines name no conference (1234, 12); Dorvane drops those lines"), std::string::npos);
  EXPECT_NE(report.find("GoMailConf 12 names no conference; Dorvane leaves it unchanged"), std::string::npos);
}

// What Dorvane's configuration check refuses, and a mail file it would
// leave in the old numbering, are said before the run.
TEST(InspectBoard, NotesUnknownKeywordsAndMailFilesWhoseKeywordIsOff) {
  builder::BoardOptions options;
  options.Mailers = options.Tnet = true;
  SampleBoard board(options);
  std::string configuration = ReadFile(board.dir + "/DORVANE.CFG");
  // TNET becomes TNETT; AREAS becomes a comment; WILDMAIL becomes WILDMAIL3.
  configuration.replace(configuration.find("\nTNET"), 5, "\nTNETT");
  configuration.replace(configuration.find("\nAREAS"), 6, "\n;AREAS");
  configuration.replace(configuration.find("\nWILDMAIL "), 10, "\nWILDMAIL3 ");
  configuration += "  Sort-Areas yes\r\n";
  WriteFile(board.dir + "/DORVANE.CFG", configuration);
  const std::vector<std::string> lines = Lines(configuration);
  const auto lineOf = [&](const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].starts_with(start)) return std::to_string(i + 1);
    return std::string("?");
  };
  WriteFile(board.Wildcat("TNET.CFG"), "CONF 2\r\n  NAME a\r\n\r\nCONF 4\r\n  NAME b\r\n\r\nCONF 4\r\n  NAME c\r\n");
  WriteFile(board.Mail("AREAS.BBS"), "first line\r\n5 FIDO\r\n");
  WriteFile(board.Mail("WM.CFG"), "; no netmail conference\r\n");

  const std::string report = inspector::InspectBoard(board.dir, {});
  SCOPED_TRACE(report);
  EXPECT_NE(report.find("DORVANE.CFG: Unknown keyword TNETT in line " + lineOf("TNETT") +
                        "! Dorvane's configuration check fails"),
            std::string::npos);
  EXPECT_NE(report.find("Unknown keyword SORT-AREAS in line " + lineOf("  Sort") + "!"), std::string::npos);
  EXPECT_EQ(report.find("Unknown keyword ;"), std::string::npos);
  // Conferences counted once each, however often a file names them.
  EXPECT_NE(report.find("C:\\WC\\TNET.CFG names 2 conferences but TNET is not set: it will not be renumbered"),
            std::string::npos);
  EXPECT_NE(report.find("C:\\MAIL\\AREAS.BBS names 1 conference but AREAS is not set: it will not be renumbered"),
            std::string::npos);
  // A file that names no conference changes nothing either way.
  EXPECT_EQ(report.find("WM.CFG names"), std::string::npos);

  // Switched on (or listed), none of them is noted.
  WriteFile(board.dir + "/DORVANE.CFG", "DRIVE C: " + board.dir +
                                            "\r\nWILDCAT C:\\WC\r\nWILDMAIL C:\\MAIL\r\nAREAS\r\nTNETFILE C:\\TNET.LST\r\n");
  WriteFile(board.dir + "/TNET.LST", "C:\\WC\\TNET.CFG\r\n");
  const std::string quiet = inspector::InspectBoard(board.dir, {});
  EXPECT_EQ(quiet.find("is not set"), std::string::npos) << quiet;
  EXPECT_EQ(quiet.find("Unknown keyword"), std::string::npos) << quiet;
}

TEST(InspectBoard, ListsTheFirstUsersAndCountsTheRest) {
  builder::BoardOptions options;
  options.Users = 30;
  SampleBoard board(options);
  const std::string report = inspector::InspectBoard(board.dir, {3});
  SCOPED_TRACE(report);
  EXPECT_NE(report.find("Users: 30 in ALLUSERS.DAT (records of 910 bytes"), std::string::npos);
  EXPECT_NE(report.find("29 remapped by Dorvane, 1 passed over"), std::string::npos);
  for (int u = 0; u < 3; ++u) EXPECT_TRUE(LineWith(report, {builder::UserName(u) + " "})) << u;
  EXPECT_FALSE(LineWith(report, {builder::UserName(3) + " "}));
  EXPECT_NE(report.find("... 27 more users (--users N lists more)"), std::string::npos);
}

// A Dorvane's lock (the test's own here) and a program holding the user
// file and a mail file open are named in the notes, and gone when they end.
TEST(InspectBoard, NotesADorvaneHoldingTheBoardAndProgramsHoldingItsFiles) {
  SampleBoard board(EveryMailFile());
  const std::string idle = inspector::InspectBoard(board.dir, {});
  EXPECT_EQ(idle.find("working on this board"), std::string::npos) << idle;
  EXPECT_EQ(idle.find("in use"), std::string::npos) << idle;

  dos::LockAttempt lock = dos::TryLockBoard(builder::WildcatHostDir(board.dir));
  ASSERT_EQ(lock.Result, dos::LockResult::kTaken);
  support::HoldingProcess holder({board.Users("ALLUSERS.DAT").string(), board.Mail("AREAS.BBS").string()});
  ASSERT_TRUE(holder.Running());
  const std::string busy = inspector::InspectBoard(board.dir, {});
  SCOPED_TRACE(busy);
  EXPECT_TRUE(LineWith(busy, {"! Dorvane (process " + std::to_string(::getpid()) + ") is working on this board"}));
  const std::string process = "sleep (process " + std::to_string(holder.pid) + ") holds ";
  EXPECT_TRUE(LineWith(busy, {"! The board is in use: ", process + "C:\\WC\\USERS\\ALLUSERS.DAT",
                              process + "C:\\MAIL\\AREAS.BBS", "Dorvane refuses the board until it is taken down"}));

  holder.End();
  lock.Lock = dos::BoardLock();
  EXPECT_EQ(inspector::InspectBoard(board.dir, {}), idle);
}

TEST(DiffBackups, AfterARunShowsTheEditAndThatEverythingFollowed) {
  struct Case {
    const char* name;
    builder::BoardOptions options;
    std::function<void(conferences::ConfList&)> edit;
    std::vector<std::vector<std::string>> lines;  // each: pieces of one line
  };
  builder::BoardOptions lists;
  lists.Mailers = lists.AreasFile = lists.TnetFile = lists.Tomcat = true;
  const Case cases[] = {
      {"move, delete, clear; every mail file",
       EveryMailFile(),
       SampleEdit,
       {{"Conferences: 10 -> 9: 1 moved, 3 renumbered, 1 removed, 1 cleared"},
        {"moved", "9", "->", "0", "Games 9"},
        {"renumbered", "0-2", "->", "1-3", "General Chat 0 .. Programming 2"},
        {"removed", "3", "Ham Radio 3"},
        {"cleared", "5", "->", "5", "Movies 5"},
        {"Users: 5 -> 5 (records 910 -> 906 bytes; header value 910 -> 906)"},
        {"AREAS.BBS", "lines renumbered"},
        {"WM.CFG", "C:\\MAIL\\WM.CFG"},
        // GoMailConf keeps the number of its removed conference, which
        // now names another one: the sysop is told.
        {"GOMAIL.DAT", "unchanged, but its conference 3 (Ham Radio 3) was removed: it now names 3 (Programming 2)"},
        {"TNET.CFG", "lines renumbered"},
        {"TOMCAT.CFG", "lines renumbered"},
        {"Every change follows the conferences to their new numbers."}}},
      {"listed files",
       lists,
       SampleEdit,
       {{"AREAS1.BBS", "lines renumbered"},
        {"NET.BBS"},
        {"TNET1.CFG", "lines renumbered"},
        {"Every change follows the conferences to their new numbers."}}},
      {"move only: ALLUSERS.DAT rewritten in place, no backup",
       EveryMailFile(),
       [](conferences::ConfList& list) { list.splice(list.begin(), list, Node(list, 4)); },
       {{"Conferences: 10 -> 10: 1 moved, 4 renumbered"},
        {"moved", "4", "->", "0", "Genealogy 4"},
        {"renumbered", "0-3", "->", "1-4"},
        {"Users: no ALLUSERS.DVN"},
        {"Every change follows the conferences to their new numbers."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBoard board(c.options);
    board.Process(c.edit);
    const std::string diff = inspector::DiffBackups(board.dir, {});
    SCOPED_TRACE(diff);
    for (const auto& pieces : c.lines) EXPECT_TRUE(LineWith(diff, pieces)) << pieces[0];
    EXPECT_FALSE(LineWith(diff, {"!"}));
    EXPECT_FALSE(LineWith(diff, {"Not compared (no backup of this run, or missing)"}));
    // The report of the processed board lists the backups it now has.
    const std::string report = inspector::InspectBoard(board.dir, {});
    EXPECT_TRUE(LineWith(report, {"CONFDESC.DAT", "C:\\WC\\CONFDESC.DVN"})) << report;
  }
}

TEST(DiffBackups, LeavesOutTheUserBackupOfAnEarlierRun) {
  SampleBoard board(EveryMailFile());
  board.Process(SampleEdit);  // deletes: ALLUSERS.DVN of 10 conferences
  board.Process([](conferences::ConfList& list) { list.splice(list.begin(), list, Node(list, 4)); });
  const std::string diff = inspector::DiffBackups(board.dir, {});
  SCOPED_TRACE(diff);
  EXPECT_TRUE(LineWith(diff, {"Users: ALLUSERS.DVN is from an earlier run (this one deleted no conference), not compared"}));
  EXPECT_TRUE(LineWith(diff, {"Conferences: 9 -> 9: 1 moved, 4 renumbered"}));
  EXPECT_TRUE(LineWith(diff, {"Every change follows the conferences to their new numbers."}));
}

TEST(DiffBoards, ComparesEveryFileOfACopyTakenBeforeTheRun) {
  SampleBoard board(EveryMailFile());
  TempDir copy;
  const std::string copyDir = board.CopyTo(copy.path);
  board.Process(SampleEdit);
  const std::string diff = inspector::DiffBoards(copyDir, board.dir, {});
  SCOPED_TRACE(diff);
  const std::vector<std::vector<std::string>> expected = {
      {"Before   " + copyDir},
      {"moved", "9", "->", "0", "Games 9"},
      {"removed", "3", "Ham Radio 3"},
      // A cleared conference loses its active bits and its message files.
      {"cleared", "5", "Movies 5: inactive in MAKEWILD.DAT; message files DAT DIA IX CRC origin -> none"},
      {"MAKEWILD.DAT conference count 10 -> 9"},
      {"Security levels: 4 -> 4"},
      {"Level 10", "loses 3 (Ham Radio 3, removed), 5 (Movies 5, cleared); bits of no conference dropped: 11"},
      {"Every change follows the conferences to their new numbers."},
  };
  for (const auto& pieces : expected) EXPECT_TRUE(LineWith(diff, pieces)) << pieces[0];
  EXPECT_FALSE(LineWith(diff, {"!"}));
  // The board's own oddities (bits and fields of no conference, lines of
  // unknown conferences) are no differences when nothing ran.
  const std::string same = inspector::DiffBoards(board.dir, board.dir, {});
  EXPECT_TRUE(same.ends_with("\nNo differences.\n")) << same;
  EXPECT_FALSE(LineWith(same, {"!"})) << same;
}

TEST(DiffBoards, WarnsWhenACopiedConfigurationStillNamesTheOriginalBoard) {
  SampleBoard board(EveryMailFile());
  TempDir copy;
  const std::filesystem::path copiedConfig = std::filesystem::path(copy.path) / "DORVANE.CFG";
  std::filesystem::copy_file(std::filesystem::path(board.dir) / "DORVANE.CFG", copiedConfig);
  board.Process(SampleEdit);
  const std::string diff = inspector::DiffBoards(copy.path, board.dir, {});
  EXPECT_NE(diff.find("Both configurations name the same board files"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("No differences."), std::string::npos) << diff;
}

TEST(DiffBoards, MarksWhatDoesNotFollowTheRenumbering) {
  struct Case {
    const char* name;
    std::function<void(SampleBoard&)> spoil;
    std::vector<std::string> marked;  // pieces of the line marked "!"
  };
  const std::size_t userRecord = conferences::allusers::RecordLength(9);
  const Case cases[] = {
      {"a live conference's active bit lost",
       [](SampleBoard& b) {
         // General Chat 0 is conference 1 now: bit 1 of the map's first byte.
         uint8_t first = static_cast<uint8_t>(ReadFile(b.Wildcat("MAKEWILD.DAT"))[893]);
         PatchBytes(b.Wildcat("MAKEWILD.DAT"), 893, {static_cast<uint8_t>(first & ~0x02)});
       },
       {"General Chat 0", "inactive in MAKEWILD.DAT"}},
      {"a user's conference field not following",
       [&](SampleBoard& b) { PatchBytes(b.Users("ALLUSERS.DAT"), 2 * userRecord + 814, {4, 0}); },
       {builder::UserName(1), "(expected 0)"}},
      {"a level gaining a conference",
       [](SampleBoard& b) { PatchBytes(b.Wildcat("SECLEVEL.DAT"), 31, {0x01}); },
       {"Level 0", "gains 0 (Games 9)"}},
      {"a live conference's message file lost",
       [](SampleBoard& b) { fs::remove(builder::MessageHostDir(b.dir, b.options, 4) + "MSG004.DAT"); },
       {"Genealogy 4", "message files DAT DIA IX CRC -> DIA IX CRC"}},
      {"GoMailConf changed to another conference",
       [](SampleBoard& b) { PatchBytes(b.Mail("GOMAIL.DAT"), conferences::gomail::kGoMailConf, {7, 0}); },
       {"GOMAIL.DAT", "(expected 3)"}},
      {"a mail line added",
       [](SampleBoard& b) {
         std::ofstream(b.Mail("AREAS.BBS"), std::ios::app | std::ios::binary) << "4 NEWAREA\r\n";
       },
       {"added", "\"4 NEWAREA\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBoard board(EveryMailFile());
    TempDir copy;
    const std::string copyDir = board.CopyTo(copy.path);
    board.Process(SampleEdit);
    ASSERT_EQ(builder::GoMailConference(board.options), 3) << "the case table assumes it";
    c.spoil(board);
    const std::string diff = inspector::DiffBoards(copyDir, board.dir, {});
    SCOPED_TRACE(diff);
    auto line = LineWith(diff, c.marked);
    ASSERT_TRUE(line);
    EXPECT_EQ(Words(*line)[0], "!") << *line;
    EXPECT_TRUE(LineWith(diff, {"1 change does not follow the conferences to their new numbers (marked !)."}));
  }
}

// Every file below dir with its bytes, mode and modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat status {};
    ::stat(entry.path().c_str(), &status);
    files[entry.path().string()] = std::to_string(status.st_mode) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
                                   std::to_string(status.st_mtim.tv_nsec) + " " +
                                   (entry.is_regular_file() ? ReadFile(entry.path()) : "");
  }
  return files;
}

TEST(Inspector, NeverWritesInTheBoardAndReadsAReadOnlyOne) {
  SampleBoard board(EveryMailFile());
  board.Process(SampleEdit);
  for (const auto& entry : fs::recursive_directory_iterator(board.dir))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
  const auto before = Snapshot(board.dir);
  std::string out, err;
  EXPECT_EQ(inspector::RunInspector({board.dir}, out, err), 0) << err;
  EXPECT_EQ(inspector::RunInspector({"--diff-backups", board.dir + "/DORVANE.CFG"}, out, err), 0) << err;
  EXPECT_EQ(inspector::RunInspector({"--diff", board.dir, board.dir}, out, err), 0) << err;
  EXPECT_EQ(Snapshot(board.dir), before);
  EXPECT_NE(out.find("Games 9"), std::string::npos);
}

TEST(RunInspector, ExitCodesAndMessages) {
  SampleBoard board(builder::BoardOptions{});
  TempDir emptyDir, copyDir, noDriveDir;
  const std::string& noConfiguration = emptyDir.path;
  const std::string noConfDesc = board.CopyTo(copyDir.path);
  fs::remove(builder::WildcatHostDir(noConfDesc) + "CONFDESC.DAT");
  const std::string& noDrive = noDriveDir.path;
  WriteFile(noDrive + "/dorvane.cfg", "WILDCAT D:\\WC\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string out, err;  // pieces expected in each
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: inspect_board", ""},
      {{"--version"}, 0, "inspect_board (Dorvane 3.06)\n", ""},
      {{"-V", board.dir}, 0, "inspect_board (Dorvane 3.06)\n", ""},
      {{board.dir}, 0, "Conferences: 10", ""},
      {{"--users", "0", board.dir}, 0, "... 5 more users", ""},
      {{"--users=2", board.dir}, 0, "... 3 more users", ""},
      {{}, 2, "", "give one board"},
      {{"--verbose", board.dir}, 2, "", "unknown option '--verbose'"},
      {{"--users", "many", board.dir}, 2, "", "--users needs a number"},
      {{"--users"}, 2, "", "--users needs a number"},
      {{"--diff", board.dir}, 2, "", "--diff needs two boards"},
      {{"--diff", "--diff-backups", board.dir}, 2, "", "once"},
      {{board.dir, board.dir}, 2, "", "give one board"},
      {{board.dir + "/nothing-here"}, 1, "", "no such board"},
      {{noConfiguration}, 1, "", "No DORVANE.CFG in " + noConfiguration},
      {{noConfDesc}, 1, "", "Cannot read C:\\WC\\CONFDESC.DAT"},
      {{"--diff", board.dir, noConfDesc}, 1, "", "CONFDESC.DAT"},
      {{noDrive}, 1, "", "Cannot read D:\\WC\\CONFDESC.DAT: drive D: has no DRIVE line in DORVANE.CFG"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    int code = inspector::RunInspector(c.arguments, out, err);
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(code, c.code) << shown << "\n" << out << err;
    if (!c.out.empty()) {
      EXPECT_NE(out.find(c.out), std::string::npos) << shown << "\n" << out;
    }
    if (!c.err.empty()) {
      EXPECT_NE(err.find(c.err), std::string::npos) << shown << "\n" << err;
    }
    if (c.code == 2) {
      EXPECT_NE(err.find("Try 'inspect_board --help'."), std::string::npos);
    }
    if (c.code != 0) {
      EXPECT_TRUE(out.empty()) << out;
    }
  }
}

}  // namespace

namespace {

// The commented sample configuration reads as its comments say: its active
// lines give a board on a DOSBox drive, and each example line, uncommented,
// sets its keyword.
TEST(ConfigurationSample, ActiveLinesAndExamplesReadAsDocumented) {
  const fs::path sample = fs::path(__FILE__).parent_path().parent_path().parent_path() / "docs" / "DORVANE.CFG.sample";
  std::vector<std::string> lines = Lines(ReadFile(sample));
  ASSERT_GT(lines.size(), 50u) << sample;
  config::Settings active, examples;
  dos::Dos activeDos, examplesDos;
  for (const std::string& line : lines) {
    config::ApplyConfigurationLine(line, active, activeDos);
    // An example line: ";" directly followed by an upper-case keyword.
    if (line.size() > 1 && line[0] == ';' && line[1] >= 'A' && line[1] <= 'Z')
      config::ApplyConfigurationLine(line.substr(1), examples, examplesDos);
  }
  EXPECT_TRUE(active.WILDCAT);
  EXPECT_EQ(active.WildcatDir, "C:\\WC\\");
  EXPECT_TRUE(active.LogActions);
  EXPECT_FALSE(active.AREAS || active.AREASFILE || active.SORT || active.WILDMAIL || active.WILDMAIL3 ||
               active.GOMAIL || active.TNET || active.TNETFILE);
  EXPECT_EQ(activeDos.Drives, (std::map<char, std::string>{{'C', "/home/sysop/dosbox/c"}}));

  EXPECT_TRUE(examples.AREAS && examples.AREASFILE && examples.SORT && examples.WILDMAIL && examples.WILDMAIL3 &&
              examples.GOMAIL && examples.TNET && examples.TNETFILE);
  EXPECT_EQ(examples.MailerDir, "C:\\WM3\\");
  EXPECT_EQ(examples.GoMailDir, "C:\\GOMAIL\\");
  EXPECT_EQ(examples.AreasFileList, "C:\\WILDMAIL\\AREAS.LST");
  EXPECT_EQ(examples.TnetFileList, "C:\\WC\\TNET.LST");
  EXPECT_EQ(examplesDos.Drives, (std::map<char, std::string>{{'D', "/srv/bbs-files"}}));
}

}  // namespace
