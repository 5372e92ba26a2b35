// The command line, and which DORVANE.CFG a run reads.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/config_location.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ParseOptions, EveryFormAndEveryMistake) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool help, version, undo;
    std::string configFile;
    std::string error;  // a part of the error line; empty: none
  };
  const Case cases[] = {
      {{}, false, false, false, "", ""},
      {{"-h"}, true, false, false, "", ""},
      {{"--help"}, true, false, false, "", ""},
      {{"-V"}, false, true, false, "", ""},
      {{"--version"}, false, true, false, "", ""},
      {{"--undo"}, false, false, true, "", ""},
      {{"-c", "a.cfg"}, false, false, false, "a.cfg", ""},
      {{"-cb.cfg"}, false, false, false, "b.cfg", ""},
      {{"--config", "/x/c.cfg", "--undo"}, false, false, true, "/x/c.cfg", ""},
      {{"--config=d.cfg"}, false, false, false, "d.cfg", ""},
      // The value of -c is taken as it stands, even when it looks like an option.
      {{"-c", "--undo"}, false, false, false, "--undo", ""},
      {{"--config", "one", "-c", "two"}, false, false, false, "two", ""},
      {{"--", "-h"}, false, false, false, "", "unexpected argument '-h'"},
      {{"-c"}, false, false, false, "", "option '-c' needs a file"},
      {{"--config"}, false, false, false, "", "option '--config' needs a file"},
      {{"--config="}, false, false, false, "", "needs a file"},
      {{"-c", ""}, false, false, false, "", "needs a file"},
      {{"--verbose"}, false, false, false, "", "unknown option '--verbose'"},
      {{"-x"}, false, false, false, "", "unknown option '-x'"},
      {{"-hV"}, false, false, false, "", "unknown option '-hV'"},
      {{"board"}, false, false, false, "", "unexpected argument 'board'"},
      {{"-"}, false, false, false, "", "unexpected argument '-'"},
      {{"--undo", "extra"}, false, false, false, "", "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (std::string_view argument : c.arguments) line += "[" + std::string(argument) + "]";
    SCOPED_TRACE(line);
    const shell::Options options = shell::ParseOptions(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(options.Error, "");
      EXPECT_EQ(options.Help, c.help);
      EXPECT_EQ(options.Version, c.version);
      EXPECT_EQ(options.Undo, c.undo);
      EXPECT_EQ(options.ConfigFile, c.configFile);
    } else {
      EXPECT_NE(options.Error.find(c.error), std::string::npos) << options.Error;
      // One line, naming the program.
      EXPECT_EQ(options.Error.rfind("dorvane: ", 0), 0u) << options.Error;
      EXPECT_EQ(options.Error.find('\n'), std::string::npos) << options.Error;
    }
  }
}

TEST(ParseOptions, UsageNamesEveryOption) {
  const std::string usage = shell::UsageText();
  for (const char* option : {"-c, --config FILE", "--undo", "-h, --help", "-V, --version", "XDG_CONFIG_HOME"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_NE(usage.find("--undo         put the board back as it was before the last run\n"), std::string::npos);
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

TEST(XdgConfigDirectory, FromTheVariableOrTheHome) {
  EXPECT_EQ(shell::XdgConfigDirectory("/etc/xdg", "/home/op"), "/etc/xdg/dorvane/");
  EXPECT_EQ(shell::XdgConfigDirectory("/etc/xdg/", "/home/op"), "/etc/xdg/dorvane/");
  // Unset, empty or relative: the default below the home directory.
  EXPECT_EQ(shell::XdgConfigDirectory(nullptr, "/home/op"), "/home/op/.config/dorvane/");
  EXPECT_EQ(shell::XdgConfigDirectory("", "/home/op/"), "/home/op/.config/dorvane/");
  EXPECT_EQ(shell::XdgConfigDirectory("conf", "/home/op"), "/home/op/.config/dorvane/");
  EXPECT_EQ(shell::XdgConfigDirectory(nullptr, nullptr), "");
  EXPECT_EQ(shell::XdgConfigDirectory("", ""), "");
}

class LocateConfigurationTest : public ::testing::Test {
 protected:
  shell::ConfigLocation Locate(const std::string& option = "") {
    return shell::LocateConfiguration(dos, option, program, xdg);
  }
  support::TempDir temp{"dorvane-locate"};
  const std::string program = temp.path + "/bin/";
  const std::string xdg = temp.path + "/xdg/dorvane/";
  dos::Dos dos;
};

TEST_F(LocateConfigurationTest, BesideTheProgramWinsOverTheXdgDirectory) {
  support::WriteFile(xdg + "DORVANE.CFG", "WILDCAT\n");
  support::WriteFile(program + "DORVANE.CFG", "WILDCAT\n");
  const shell::ConfigLocation location = Locate();
  EXPECT_EQ(location.File, program + "DORVANE.CFG");
  EXPECT_EQ(location.Directory, program);
  EXPECT_EQ(location.Searched, std::vector<std::string>{program + "DORVANE.CFG"});
}

TEST_F(LocateConfigurationTest, TheXdgDirectoryWhenNoneIsBesideTheProgram) {
  fs::create_directories(program);
  support::WriteFile(xdg + "DORVANE.CFG", "WILDCAT\n");
  const shell::ConfigLocation location = Locate();
  EXPECT_EQ(location.File, xdg + "DORVANE.CFG");
  // DORVANE.LOG goes beside the configuration that was read.
  EXPECT_EQ(location.Directory, xdg);
  EXPECT_EQ(location.Searched, (std::vector<std::string>{program + "DORVANE.CFG", xdg + "DORVANE.CFG"}));
}

TEST_F(LocateConfigurationTest, NoneAnywhereReadsTheOneBesideTheProgramAndNamesBothPlaces) {
  const shell::ConfigLocation location = Locate();
  EXPECT_EQ(location.File, program + "DORVANE.CFG");
  EXPECT_EQ(location.Directory, program);
  EXPECT_EQ(location.Searched, (std::vector<std::string>{program + "DORVANE.CFG", xdg + "DORVANE.CFG"}));
}

TEST_F(LocateConfigurationTest, TheOptionIsTakenAsItIsMadeAbsolute) {
  support::WriteFile(program + "DORVANE.CFG", "WILDCAT\n");
  support::CurrentDirectoryGuard inDirectory{temp.path};
  const shell::ConfigLocation relative = Locate("boards/one.cfg");
  EXPECT_EQ(relative.File, temp.path + "/boards/one.cfg");
  EXPECT_EQ(relative.Directory, temp.path + "/boards/");
  EXPECT_EQ(relative.Searched, std::vector<std::string>{temp.path + "/boards/one.cfg"});
  const shell::ConfigLocation absolute = Locate("/srv/bbs/DORVANE.CFG");
  EXPECT_EQ(absolute.File, "/srv/bbs/DORVANE.CFG");
  EXPECT_EQ(absolute.Directory, "/srv/bbs/");
}

// The built program: help and version need no terminal, a mistake ends
// with one line on standard error before the terminal is touched.
TEST(ProgramOptions, HelpVersionAndMistakesWithoutATerminal) {
  const shelltest::CommandResult help = shelltest::RunCommand({DORVANE_BINARY, "--help"}, false, true);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, shell::UsageText());
  const shelltest::CommandResult version = shelltest::RunCommand({DORVANE_BINARY, "-V"}, false, true);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "Dorvane 3.06\n");
  const shelltest::CommandResult both = shelltest::RunCommand({DORVANE_BINARY, "--undo", "-h"}, false, true);
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.output, shell::UsageText());

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--config"}, {"--frobnicate"}, {"-c", "x.cfg", "y"}, {"--help", "-q"}}) {
    std::vector<std::string> command = {DORVANE_BINARY};
    command.insert(command.end(), wrong.begin(), wrong.end());
    const shelltest::CommandResult onStdout = shelltest::RunCommand(command, false, true);
    EXPECT_EQ(onStdout.status, 2) << wrong[0];
    EXPECT_EQ(onStdout.output, "") << wrong[0];
    const shelltest::CommandResult withStderr = shelltest::RunCommand(command, true, true);
    EXPECT_EQ(withStderr.status, 2);
    ASSERT_FALSE(withStderr.output.empty());
    EXPECT_EQ(withStderr.output.find('\n'), withStderr.output.size() - 1) << withStderr.output;
    EXPECT_EQ(withStderr.output.find('\x1b'), std::string::npos) << withStderr.output;
  }

  // Without a terminal, a -c naming no file is said as well.
  const shelltest::CommandResult missing =
      shelltest::RunCommand({DORVANE_BINARY, "-c", "/nonexistent/board.cfg"}, true, true);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("needs a terminal"), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("/nonexistent/board.cfg given with -c is not there"), std::string::npos)
      << missing.output;
}

}  // namespace
