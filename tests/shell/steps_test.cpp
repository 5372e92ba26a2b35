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
      {"one file per mail program", {.Mailers = true, .Tnet = true, .Tomcat = true}},
      {"list files", {.Mailers = true, .AreasFile = true, .TnetFile = true, .Tomcat = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir board;
    builder::BuildBoard(board.path, c.options);
    support::CloseLeftWindows(state->Screen);
    NewState();
    state->ProgramDirectory = board.path + "/";
    // A deletion, so that the user file is written anew with a backup too.
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    ASSERT_EQ(shell::RunDorvane(*state), 0);

    int backups = 0;
    for (const shell::Step& step : shell::ProcessingSteps()) {
      for (const shell::StepFile& file : step.Files(*state)) {
        SCOPED_TRACE(file.Path);
        if (!file.Backup.empty()) {
          const fs::path directory = fs::path(dos::ResolvePath(state->Dos, file.Path)).parent_path();
          EXPECT_TRUE(fs::exists(directory / std::string(mailers::FileNamePart(file.Backup))));
          ++backups;
        }
        if (!file.Temporary.empty()) {
          EXPECT_FALSE(fs::exists(dos::ResolvePath(state->Dos, file.Temporary)));
        }
      }
    }
    // CONFDESC.DAT, ALLUSERS.DAT, TOMCAT.CFG, WM.CFG, GOMAIL.DAT and at
    // least AREAS.BBS and TNET.CFG or a file each of their lists.
    EXPECT_GE(backups, 7);
  }
}

}  // namespace
