// The journal and the undo find each file's backup and temporary file by
// the names in the steps' table, which the executor also writes them by:
// after a whole run every backup the table names is on disk and no
// temporary file it names is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board_builder/board_builder.h"
#include "dos/dos.h"
#include "mailers/line_rules.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"
#include "shell/steps.h"

namespace {

namespace fs = std::filesystem;

class StepsTest : public shelltest::ShellTest {};

TEST_F(StepsTest, BackupsAreOnDiskAsTheTableSpellsThemAndNoTemporaryIsLeft) {
  struct Case {
    const char* name;
    builder::BoardOptions options;
  };
  const Case cases[] = {
      {"one file per mail program", {.mailers = true, .tnet = true, .tomcat = true}},
      {"list files", {.mailers = true, .areasFile = true, .tnetFile = true, .tomcat = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir board;
    builder::BuildBoard(board.path, c.options);
    support::CloseLeftWindows(state->screen);
    NewState();
    state->programDirectory = board.path + "/";
    // A deletion, so that the user file is written anew with a backup too.
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    ASSERT_EQ(shell::RunDorvane(*state), 0);

    int backups = 0;
    for (const shell::Step& step : shell::ProcessingSteps()) {
      for (const shell::StepFile& file : step.files(*state)) {
        SCOPED_TRACE(file.path);
        if (!file.backup.empty()) {
          const fs::path directory = fs::path(dos::ResolvePath(state->dos, file.path)).parent_path();
          EXPECT_TRUE(fs::exists(directory / std::string(mailers::FileNamePart(file.backup))));
          ++backups;
        }
        if (!file.temporary.empty()) {
          EXPECT_FALSE(fs::exists(dos::ResolvePath(state->dos, file.temporary)));
        }
      }
    }
    // CONFDESC.DAT, ALLUSERS.DAT, TOMCAT.CFG, WM.CFG, GOMAIL.DAT and at
    // least AREAS.BBS and TNET.CFG or a file each of their lists.
    EXPECT_GE(backups, 7);
  }
}

}  // namespace
