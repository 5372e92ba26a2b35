// cmake --install lays Dorvane out so that its configuration goes beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/shell_fixture.h"
#include "shell/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// The tree this test was built from: tests/shell/ is two folders down.
fs::path SourceDirectory() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

TEST(Install, ProgramSampleConfigurationAndManPageInThePrefix) {
  char pattern[] = "/tmp/dorvane-install-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path prefix = pattern;
  const fs::path buildDirectory = fs::path(DORVANE_BINARY).parent_path();

  const shelltest::CommandResult result =
      shelltest::RunCommand({"cmake", "--install", buildDirectory.string(), "--prefix", prefix.string()}, true);
  EXPECT_EQ(result.status, 0) << result.output;

  const fs::path program = prefix / "bin" / "dorvane";
  ASSERT_TRUE(fs::is_regular_file(program)) << result.output;
  EXPECT_EQ(fs::file_size(program), fs::file_size(DORVANE_BINARY));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The sample stands where DORVANE.CFG must go: beside the program.
  EXPECT_EQ(shelltest::ReadWholeFile(prefix / "bin" / "DORVANE.CFG.sample"),
            shelltest::ReadWholeFile(SourceDirectory() / "docs" / "DORVANE.CFG.sample"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "inspect_board"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "man" / "man1" / "dorvane.1"));

  std::error_code ignored;
  fs::remove_all(prefix, ignored);
}

}  // namespace
