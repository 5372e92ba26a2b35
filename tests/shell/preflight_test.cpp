// Processing refuses to begin when a file that a later step must open is
// missing: the board is left wholly in its old numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "board_builder/board_builder.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::ReadFile;
using support::WriteFile;

class PreflightTest : public shelltest::ShellTest {};

TEST_F(PreflightTest, MissingInputOfALaterStepStopsBeforeAnyFileIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& board)> spoil;
    const char* fileInMessage;
  };
  const Case cases[] = {
      {"security levels missing", [](const fs::path& b) { fs::remove(b / "WC" / "SECLEVEL.DAT"); }, "SECLEVEL.DAT"},
      // Only WM.CFG is looked for when WILDMAIL and GOMAIL are both given.
      {"GOMAIL.DAT missing beside WILDMAIL", [](const fs::path& b) { fs::remove(b / "MAIL" / "GOMAIL.DAT"); },
       "GOMAIL.DAT"},
      // With WILDMAIL3 as the only mail keyword no check looks for AREAS.BBS.
      {"AREAS.BBS missing with WILDMAIL3",
       [](const fs::path& b) {
         std::string cfg = ReadFile(b / "DORVANE.CFG");
         std::string kept;
         std::size_t start = 0;
         while (start < cfg.size()) {
           std::size_t end = cfg.find('\n', start);
           if (end == std::string::npos) end = cfg.size() - 1;
           std::string line = cfg.substr(start, end - start + 1);
           if (line.rfind("WILDMAIL ", 0) == 0) line = "WILDMAIL3 " + line.substr(9);
           if (line.rfind("GOMAIL ", 0) != 0) kept += line;
           start = end + 1;
         }
         WriteFile(b / "DORVANE.CFG", kept);
         fs::remove(b / "MAIL" / "AREAS.BBS");
       },
       "AREAS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir board;
    builder::BoardOptions options;
    options.mailers = true;
    builder::BuildBoard(board.path, options);
    c.spoil(fs::path(board.path));
    const std::string confDesc = ReadFile(fs::path(board.path) / "WC" / "CONFDESC.DAT");
    const std::string users = ReadFile(fs::path(board.path) / "WC" / "USERS" / "ALLUSERS.DAT");

    support::CloseLeftWindows(state->screen);
    NewState();
    state->programDirectory = board.path + "/";
    backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' '};
    EXPECT_EQ(shell::RunDorvane(*state), 1);

    const std::string errorFile = ReadFile(directory / "Dorvane.err");
    EXPECT_NE(shelltest::UpperCopy(errorFile).find(std::string(c.fileInMessage) + "\r\n"), std::string::npos)
        << errorFile;
    fs::remove(directory / "Dorvane.err");
    EXPECT_EQ(ReadFile(fs::path(board.path) / "WC" / "CONFDESC.DAT"), confDesc);
    EXPECT_EQ(ReadFile(fs::path(board.path) / "WC" / "USERS" / "ALLUSERS.DAT"), users);
    EXPECT_FALSE(fs::exists(fs::path(board.path) / "WC" / "CONFDESC.DVN"));
    EXPECT_FALSE(fs::exists(fs::path(board.path) / "WC" / "CONFDESC.$$$"));
  }
}

}  // namespace
