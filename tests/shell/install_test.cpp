// cmake --install and the Debian package lay Dorvane out as a Linux
// program: the programs in bin, the man pages, the sample configuration
// with the documentation.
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

// A compressed file's contents.
std::string Uncompressed(const fs::path& gz) {
  const shelltest::CommandResult result = shelltest::RunCommand({"gzip", "-dc", gz.string()}, false, true);
  EXPECT_EQ(result.status, 0) << gz;
  return result.output;
}

// The files of an installed Dorvane under root (a prefix).
void ExpectInstalledTree(const fs::path& root) {
  for (const char* program : {"dorvane", "inspect_board", "make_board"}) {
    EXPECT_TRUE(fs::is_regular_file(root / "bin" / program)) << program;
    EXPECT_NE(fs::status(root / "bin" / program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  for (const char* page : {"dorvane.1", "inspect_board.1", "make_board.1"}) {
    EXPECT_EQ(Uncompressed(root / "share" / "man" / "man1" / (std::string(page) + ".gz")),
              support::ReadFile(SourceDirectory() / "docs" / page))
        << page;
  }
  const fs::path doc = root / "share" / "doc" / "dorvane";
  EXPECT_EQ(support::ReadFile(doc / "DORVANE.CFG.sample"),
            support::ReadFile(SourceDirectory() / "docs" / "DORVANE.CFG.sample"));
  EXPECT_TRUE(fs::is_regular_file(doc / "README.md"));
  EXPECT_EQ(support::ReadFile(doc / "copyright"), support::ReadFile(SourceDirectory() / "docs" / "copyright"));
  EXPECT_TRUE(Uncompressed(doc / "changelog.gz").starts_with("dorvane (3.06) unstable; urgency=medium\n"));
  // Nothing but programs in bin.
  for (const auto& entry : fs::directory_iterator(root / "bin")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "dorvane" || name == "inspect_board" || name == "make_board") << name;
  }
}

TEST(Install, ProgramsManPagesAndSampleConfigurationInThePrefix) {
  const support::TempDir prefixDir{"dorvane-install"};
  const fs::path prefix = prefixDir.path;
  const fs::path buildDirectory = fs::path(DORVANE_BINARY).parent_path();

  const shelltest::CommandResult result =
      shelltest::RunCommand({"cmake", "--install", buildDirectory.string(), "--prefix", prefix.string()}, true);
  EXPECT_EQ(result.status, 0) << result.output;
  ASSERT_TRUE(fs::is_regular_file(prefix / "bin" / "dorvane")) << result.output;
  EXPECT_EQ(fs::file_size(prefix / "bin" / "dorvane"), fs::file_size(DORVANE_BINARY));
  ExpectInstalledTree(prefix);
}

// cpack -G DEB gives a package that dpkg unpacks into /usr, with its
// dependencies declared; the program runs from the unpacked tree.
TEST(DebianPackage, UnpacksIntoUsrAndRuns) {
  const support::TempDir work{"dorvane-deb"};
  const fs::path buildDirectory = fs::path(DORVANE_BINARY).parent_path();
  const fs::path packages = fs::path(work.path) / "packages";
  const shelltest::CommandResult made = shelltest::RunCommand(
      {CPACK_BINARY, "-G", "DEB", "--config", (buildDirectory / "CPackConfig.cmake").string(), "-B",
       packages.string()},
      true, true);
  ASSERT_EQ(made.status, 0) << made.output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << made.output;
  EXPECT_TRUE(deb.filename().string().starts_with("dorvane_3.06_")) << deb;

  const shelltest::CommandResult fields =
      shelltest::RunCommand({"dpkg-deb", "--field", deb.string(), "Package", "Version", "Depends"}, true, true);
  EXPECT_EQ(fields.status, 0) << fields.output;
  EXPECT_NE(fields.output.find("Package: dorvane\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Version: 3.06\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("libc6"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("libstdc++6"), std::string::npos) << fields.output;

  const fs::path root = fs::path(work.path) / "root";
  const shelltest::CommandResult unpacked = shelltest::RunCommand({"dpkg", "-x", deb.string(), root.string()}, true, true);
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  ExpectInstalledTree(root / "usr");
  const shelltest::CommandResult version =
      shelltest::RunCommand({(root / "usr" / "bin" / "dorvane").string(), "--version"}, false, true);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "Dorvane 3.06\n");
  const shelltest::CommandResult inspector =
      shelltest::RunCommand({(root / "usr" / "bin" / "inspect_board").string(), "--version"}, false, true);
  EXPECT_EQ(inspector.output, "inspect_board (Dorvane 3.06)\n");

  // Debian's own checker finds nothing it counts as an error (the test
  // command installs it; "running with root privileges" is its note, not
  // one on the package).
  const shelltest::CommandResult lint =
      shelltest::RunCommand({"lintian", "--fail-on", "error", deb.string()}, true, true);
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output.find("\nE: "), std::string::npos) << lint.output;
  EXPECT_FALSE(lint.output.starts_with("E: ")) << lint.output;
}

}  // namespace
