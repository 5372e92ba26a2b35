// The sample board's mail program files, read through DORVANE.CFG as the
// program reads them, renumbered after an edit, and checked line by line
// against the conference each line names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "board_builder/board_builder.h"
#include "board_builder/mailer_files.h"
#include "conferences/layouts.h"
#include "conferences/load_conf_list.h"
#include "config/read_configuration.h"
#include "dos/text_rules.h"
#include "mailers/updaters.h"
#include "support/files.h"
#include "support/run_state_fixture.h"
#include "support/steps.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using support::ReadFile;

// Cuts at CRLF pairs only, so a lone CR or LF stays inside its line. A final CRLF adds no empty
// last element, and a last line without one is still kept: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The conference a line names by its area tag "SAMPLE_k" or "AREAk", or -1.
int TaggedConference(const std::string& line) {
  // "SAMPLE_" is tried first, and just the first place where a tag occurs is looked at. A tag with
  // no digit after it falls through to the next one, so "AREA_TAG" gives -1 while "SHORTNAME 3
  // AREA11" gives 11.
  for (const char* tag : {"SAMPLE_", "AREA"}) {
    std::size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    at += std::string(tag).size();
    std::size_t end = at;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at) return std::stoi(line.substr(at, end - at));
  }
  return -1;
}

// Returns -1 for an empty word or one that does not start with a digit, which keeps std::stoi from
// throwing on plain text. The number is read as decimal up to the first other character, so a
// zero-padded "007" compares equal to 7.
int NumberValue(std::string_view word) {
  std::string text(dos::Trim(word));
  return text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ? -1 : std::stoi(text);
}

struct Snapshot {
  std::map<std::string, std::string> files;  // path below the board -> bytes
};

// Directories are left out and the keys are relative to root, so two snapshots of one board can be
// compared by names such as "MAIL/WM.CFG".
Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) snapshot.files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return snapshot;
}

TEST(SampleBoardMailFiles, RenumberedThroughTheirConfiguration) {
  for (bool dosPaths : {true, false}) {
    for (bool sort : {false, true}) {
      SCOPED_TRACE(std::string(dosPaths ? "DOS paths" : "host paths") + (sort ? ", SORT" : ""));
      support::TempDir dir;
      builder::BoardOptions options;
      options.Conferences = 14;
      options.DosPaths = dosPaths;
      options.Mailers = options.AreasFile = options.Tnet = options.TnetFile = options.Tomcat = true;
      options.Sort = sort;
      builder::BuildBoard(dir.path, options);
      // Taken before the configuration is read, so the comparison at the end also catches a file
      // changed by reading or loading.
      const Snapshot before = Take(dir.path);

      support::HeadlessRun run;
      shell::RunState& state = run.state;
      ASSERT_TRUE(config::ReadConfigurationFile(state.Screen, state.Dos, dir.path + "/" + config::kConfigName,
                                                state.Settings, state.Board.DeletionsAllowed));
      ASSERT_TRUE(state.Settings.AREASFILE && state.Settings.TNETFILE && state.Settings.WILDMAIL &&
                  state.Settings.GOMAIL);
      EXPECT_EQ(state.Settings.SORT, sort);
      conferences::LoadConfList(state.Dos, state.Screen, state.Settings, state.Board);
      ASSERT_EQ(state.Board.ConfList.size(), 14u);

      // 12 and 13 to the front, 2 deleted, 5 cleared.
      conferences::ConfList& list = state.Board.ConfList;
      // Each splice moves the last node to the front without copying it: first 13, then 12, which
      // leaves 12, 13, 0, 1 and so on up to 11.
      list.splice(list.begin(), list, std::prev(list.end()));
      list.splice(list.begin(), list, std::prev(list.end()));
      for (conferences::ConfNode& node : list) {
        node.Deleted = node.Number == 2;
        node.Cleared = node.Number == 5;
      }
      std::map<int, int> newNumber;  // live conferences only
      int count = 0;
      // A deleted conference takes no number, while a cleared one uses up a number but gets no
      // entry. So 12->0, 13->1, 0->2, 1->3, 3->4, 4->5, then 6 is spent on the cleared 5, and 6->7
      // up to 11->12.
      for (const conferences::ConfNode& node : list) {
        if (node.Deleted) continue;
        if (!node.Cleared) newNumber[node.Number] = count;
        ++count;
      }
      EXPECT_EQ(newNumber[12], 0);
      EXPECT_EQ(newNumber[11], 12);

      // With this set, a step whose window cannot be shown ends in a run-time error instead of
      // quietly changing nothing.
      state.Processing = true;
      support::CarryOutStepNamed(state, "UpdateTomcatFile");
      support::CarryOutStepNamed(state, "UpdateMailerFiles");
      support::CarryOutStepNamed(state, "UpdateTnetFiles");
      const Snapshot after = Take(dir.path);

      // Every rewritten file has its old contents as backup; nothing else
      // changed; no temporary file is left.
      const std::map<std::string, std::string> rewritten = {
          {"MAIL/AREAS.BBS", "MAIL/AREAS.DVN"},   {"MAIL/AREAS1.BBS", "MAIL/AREAS1.DVN"},
          {"MAIL/ECHOAREA", "MAIL/ECHOAREA.DVN"}, {"MAIL/NET.BBS", "MAIL/NET.DVN"},
          {"MAIL/WM.CFG", "MAIL/wm.dvn"},         {"MAIL/GOMAIL.DAT", "MAIL/gomail.dvn"},
          {"WC/TNET.CFG", "WC/TNET.dvn"},         {"MAIL/TNET1.CFG", "MAIL/TNET1.dvn"},
          {"MAIL/TNET2", "MAIL/TNET2.dvn"},       {"WC/TOMCAT.CFG", "WC/tomcat.dvn"}};
      for (const auto& [name, backup] : rewritten) {
        ASSERT_EQ(after.files.count(backup), 1u) << backup;
        EXPECT_EQ(after.files.at(backup), before.files.at(name)) << backup;
        // Without this a step that only made the backup and left the file as it was would pass.
        EXPECT_NE(after.files.at(name), before.files.at(name)) << name;
      }
      for (const auto& [name, bytes] : after.files) {
        EXPECT_EQ(name.find("$$$"), std::string::npos) << name;
        bool isBackup = false;
        for (const auto& entry : rewritten) isBackup = isBackup || entry.second == name;
        if (!isBackup && rewritten.count(name) == 0) {
          // at() throws for a name the board did not have before, so an unexpected new file fails
          // the test here too.
          EXPECT_EQ(bytes, before.files.at(name)) << name;
        }
      }
      // The loop above sees only files that still exist; the count catches one that has
      // disappeared.
      EXPECT_EQ(after.files.size(), before.files.size() + rewritten.size());

      // AREAS.BBS files: each conference's line carries its new number, the
      // lines of gone conferences are missing; under SORT in ascending order.
      for (const char* name : {"MAIL/AREAS.BBS", "MAIL/AREAS1.BBS", "MAIL/ECHOAREA", "MAIL/NET.BBS"}) {
        std::vector<std::string> lines = SplitLines(after.files.at(name));
        int previous = -1;
        bool renumberedSeen = false;
        // The first line is never renumbered, even if it starts with a number, so it is compared
        // on its own after the loop.
        for (std::size_t i = 1; i < lines.size(); ++i) {
          int number = NumberValue(dos::Word(lines[i], 1, " ,;\t"));
          if (number < 0) {
            // Under SORT the lines without a number stand ahead of the renumbered ones, so none
            // may follow once a number has been seen.
            EXPECT_FALSE(sort && renumberedSeen) << name << ": " << lines[i];
            continue;
          }
          int conference = TaggedConference(lines[i]);
          // Must come before the lookup, since operator[] would quietly add a missing conference
          // with number 0. A leftover line of conference 2 or 5 stops here.
          ASSERT_EQ(newNumber.count(conference), 1u) << name << ": " << lines[i];
          EXPECT_EQ(number, newNumber[conference]) << name << ": " << lines[i];
          if (sort) {
            // Equal numbers are allowed, because several lines may name the same conference.
            EXPECT_GE(number, previous) << name;
          }
          previous = number;
          renumberedSeen = true;
        }
        EXPECT_EQ(lines.front(), SplitLines(before.files.at(name)).front());
      }

      // TNET files: each CONF line names the conference of the NAME line
      // after it.
      for (const char* name : {"WC/TNET.CFG", "MAIL/TNET1.CFG", "MAIL/TNET2"}) {
        std::vector<std::string> lines = SplitLines(after.files.at(name));
        int blocks = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
          if (dos::UpperText(dos::Word(lines[i], 1, " ,;\t")) != "CONF") continue;
          std::string_view nameLine = lines[i + 1];
          // The old number is whatever follows the last space of the NAME line.
          int conference = std::stoi(std::string(nameLine.substr(nameLine.rfind(' ') + 1)));
          ASSERT_EQ(newNumber.count(conference), 1u) << name << ": " << lines[i];
          EXPECT_EQ(NumberValue(dos::Word(lines[i], 2, " ,;=\t")), newNumber[conference]) << name << ": " << lines[i];
          ++blocks;
        }
        // Keeps a file in which no CONF line was recognised from passing without a single
        // comparison.
        EXPECT_GT(blocks, 0) << name;
      }

      // TOMCAT.CFG: SHORTNAME lines carry the new numbers; "SHORTNAME 01" is gone.
      int shortnames = 0;
      for (const std::string& line : SplitLines(after.files.at("WC/TOMCAT.CFG"))) {
        if (dos::UpperText(dos::Word(line, 1, " ,;\t")) != "SHORTNAME") continue;
        int conference = TaggedConference(line);
        ASSERT_EQ(newNumber.count(conference), 1u) << line;
        EXPECT_EQ(NumberValue(dos::Word(line, 2, " ,;=\t")), newNumber[conference]) << line;
        ++shortnames;
      }
      // 14 conferences less the deleted 2 and the cleared 5.
      EXPECT_EQ(shortnames, 12);

      const std::string wm = after.files.at("MAIL/WM.CFG");
      EXPECT_NE(wm.find("\r\n  NETMAIL " + std::to_string(newNumber[builder::NetmailConference(options)]) + "\r\n"),
                std::string::npos)
          << wm;
      // Conference 1 becomes 3 and is written as "003". The line ends on both sides of the pattern
      // rule out a match inside a longer line.
      EXPECT_NE(wm.find("\r\n  NETMAIL 00" + std::to_string(newNumber[1]) + "\r\n"), std::string::npos) << wm;

      std::string gomail = before.files.at("MAIL/GOMAIL.DAT");
      // The expected record is the old one with a single byte replaced, so the comparison also
      // shows that the other bytes were carried over. One byte is enough because the new numbers
      // stay below 14.
      gomail[conferences::gomail::kGoMailConf] = static_cast<char>(newNumber[builder::GoMailConference(options)]);
      EXPECT_EQ(after.files.at("MAIL/GOMAIL.DAT"), gomail);
      EXPECT_TRUE(state.Screen.Stack.empty());
    }
  }
}

}  // namespace
