// cmake --install lays Dorvane out so that its configuration goes beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/shell_fixture.h"
#include "shell/tmux_session.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The tree this test was built from: tests/shell/ is two folders down.
fs::path SourceDirectory() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

TEST(Install, ProgramSampleConfigurationAndManPageInThePrefix) {
  const support::TempDir prefixDir{"dorvane-install"};
  const fs::path prefix = prefixDir.path;
  const fs::path buildDirectory = fs::path(DORVANE_BINARY).parent_path();

  const shelltest::CommandResult result =
      shelltest::RunCommand({"cmake", "--install", buildDirectory.string(), "--prefix", prefix.string()}, true);
  EXPECT_EQ(result.status, 0) << result.output;

  const fs::path program = prefix / "bin" / "dorvane";
  ASSERT_TRUE(fs::is_regular_file(program)) << result.output;
  EXPECT_EQ(fs::file_size(program), fs::file_size(DORVANE_BINARY));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The sample stands where DORVANE.CFG must go: beside the program.
  EXPECT_EQ(support::ReadFile(prefix / "bin" / "DORVANE.CFG.sample"),
            support::ReadFile(SourceDirectory() / "docs" / "DORVANE.CFG.sample"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "inspect_board"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "man" / "man1" / "dorvane.1"));
}

}  // namespace
