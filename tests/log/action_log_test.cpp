#include "log/action_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "dos/run_time_error.h"
#include "headless_screen/headless.h"
#include "support/conf_list.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"

namespace {

using support::ReadFile;
using support::WriteFile;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Today() {
  dos::Date today = dos::Today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", today.Month, today.Day, today.Year);
  return text;
}

std::string Block(const std::vector<std::string>& deletions, const std::vector<std::string>& clearings,
                  const std::vector<std::string>& changes) {
  const std::vector<std::string> none = {" *  None processed!"};
  std::vector<std::string> lines = {std::string(78, '-'), "Dorvane v3.06", "Date: " + Today(), "", "Deletions:", ""};
  for (const std::string& line : deletions.empty() ? none : deletions) lines.push_back(line);
  lines.insert(lines.end(), {"", "Clearings:", ""});
  for (const std::string& line : clearings.empty() ? none : clearings) lines.push_back(line);
  lines.insert(lines.end(), {"", "Changes:", ""});
  for (const std::string& line : changes.empty() ? none : changes) lines.push_back(line);
  return Crlf(lines);
}

struct LogFixture : ::testing::Test, support::HeadlessParts {
  support::TempDir dir;

  LogFixture() { state.ProgramDirectory = dir.path + "/"; }

  // Old numbers in list order; "7d" is Deleted, "5c" Cleared.
  void SetList(const std::string& order) { state.Board.ConfList = support::MakeList(order); }

  std::string LogPath() { return dir / "DORVANE.LOG"; }
  // This run's block, dated today.
  void WriteLog() {
    actionlog::WriteActionLog(state.Dos, state.Screen, state.Processing, state.ProgramDirectory, state.Board.ConfList,
                              dos::Today());
  }
};

TEST_F(LogFixture, SectionsForMovesDeletionsAndClearings) {
  struct Case {
    const char* order;
    std::vector<std::string> deletions, clearings, changes;
  };
  const Case cases[] = {
      {"0 1 2 3", {}, {}, {}},
      {"2 0 1 3", {}, {}, {"  -  New Conf: 0  |  Old Conf: 2", "  -  New Conf: 1  |  Old Conf: 0",
                           "  -  New Conf: 2  |  Old Conf: 1"}},
      {"0 1 2 3d 4 5 6 7 8 9",
       {"Conference: 3 DELETED!"},
       {},
       {"  -  New Conf: 3  |  Old Conf: 4", "  -  New Conf: 4  |  Old Conf: 5", "  -  New Conf: 5  |  Old Conf: 6",
        "  -  New Conf: 6  |  Old Conf: 7", "  -  New Conf: 7  |  Old Conf: 8", "  -  New Conf: 8  |  Old Conf: 9"}},
      {"0 1 2c 3", {}, {" Conference: 2  CLEARED!"}, {}},
      {"0 1d 2 3 4 5c 6",
       {"Conference: 1 DELETED!"},
       {" Conference: 4  CLEARED!", "  -  New Conf: 4  |  Old Conf: 5"},
       {"  -  New Conf: 1  |  Old Conf: 2", "  -  New Conf: 2  |  Old Conf: 3", "  -  New Conf: 3  |  Old Conf: 4",
        "  -  New Conf: 5  |  Old Conf: 6"}},
      {"4d 0c 2d 1 3c", {"Conference: 4 DELETED!", "Conference: 2 DELETED!"},
       {" Conference: 0  CLEARED!", " Conference: 2  CLEARED!", "  -  New Conf: 2  |  Old Conf: 3"},
       {}},
  };
  for (const Case& c : cases) {
    std::remove(LogPath().c_str());
    SetList(c.order);
    WriteLog();
    EXPECT_EQ(ReadFile(LogPath()), Block(c.deletions, c.clearings, c.changes)) << c.order;
    EXPECT_TRUE(state.Screen.Stack.empty());
  }
}

TEST_F(LogFixture, AppendsBelowEarlierBlocks) {
  SetList("1 0");
  const std::string earlier = Crlf({"an earlier run"});
  WriteFile(LogPath(), earlier);
  WriteLog();
  WriteLog();
  const std::string block = Block({}, {}, {"  -  New Conf: 0  |  Old Conf: 1", "  -  New Conf: 1  |  Old Conf: 0"});
  EXPECT_EQ(ReadFile(LogPath()), earlier + block + block);
}

TEST_F(LogFixture, EndOfFileMarkInLastBytesIsWrittenOver) {
  struct Case {
    std::string existing;
    std::string kept;
  };
  const std::string far(200, 'x');
  const Case cases[] = {
      {"old\r\n\x1a", "old\r\n"},
      {"old\r\n\x1a\x1a\x1a", "old\r\n"},
      {"old\x1atail\x1a", "old"},
      {"\x1a", ""},
      {"A\x1a" + far, "A\x1a" + far},                     // the mark stands before the last 128 bytes
      {far + "\x1a" + std::string(127, 'y'), far},        // the 128th byte from the end
      {"no mark\r\n", "no mark\r\n"},
      {"", ""},
  };
  SetList("0 1");
  for (const Case& c : cases) {
    WriteFile(LogPath(), c.existing);
    WriteLog();
    EXPECT_EQ(ReadFile(LogPath()), c.kept + Block({}, {}, {})) << c.existing.size();
  }
}

TEST_F(LogFixture, StatusWindowShowsLoggingText) {
  SetList("0");
  std::string seen;
  state.Dos.Fault = [&](dos::IoCall call, const std::string&) {
    if (call == dos::IoCall::kCreate) seen = screen::RowText(state.Screen, 9) + screen::RowText(state.Screen, 12);
    return 0;
  };
  WriteLog();
  EXPECT_NE(seen.find(" Status "), std::string::npos) << seen;
  EXPECT_NE(seen.find("Logging ALL actions!"), std::string::npos) << seen;
}

TEST_F(LogFixture, NoWindowNoLogUnlessProcessing) {
  SetList("1 0");
  state.Pool.Fault = [](std::size_t) { return true; };
  WriteLog();
  EXPECT_FALSE(dos::FileExists(state.Dos, LogPath()));
  state.Processing = true;
  EXPECT_EQ(support::RunTimeCodeOf([&] { WriteLog(); }), dos::kHeapOverflow);
  EXPECT_FALSE(dos::FileExists(state.Dos, LogPath()));
}

TEST_F(LogFixture, ReadOnlyLogIsTheRunTimeErrorAndKeepsItsBlocks) {
  SetList("1 0");
  const std::string earlier = Crlf({"an earlier run"}) + "\x1a";
  WriteFile(LogPath(), earlier);
  ASSERT_EQ(::chmod(LogPath().c_str(), 0444), 0);
  EXPECT_THROW(WriteLog(), dos::RunTimeError);
  EXPECT_EQ(ReadFile(LogPath()), earlier);
}

}  // namespace
