// Processing refuses to begin when a file that a later step must open is
// missing: the board is left wholly in its old numbering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "board_builder/board_builder.h"
#include "dos/run_time_error.h"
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
    options.Mailers = true;
    builder::BuildBoard(board.path, options);
    c.spoil(fs::path(board.path));
    const std::string confDesc = ReadFile(fs::path(board.path) / "WC" / "CONFDESC.DAT");
    const std::string users = ReadFile(fs::path(board.path) / "WC" / "USERS" / "ALLUSERS.DAT");

    support::CloseLeftWindows(state->Screen);
    NewState();
    state->ProgramDirectory = board.path + "/";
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

// The run's effective user is an ordinary one for a while, so that a
// directory's permission bits bind it (they do not bind root): the tree
// and the current directory are given to that user first.
class AsOrdinaryUser {
 public:
  explicit AsOrdinaryUser(const std::vector<fs::path>& trees) {
    if (::geteuid() != 0) return;
    for (const fs::path& tree : trees) {
      Own(tree);
      for (const auto& entry : fs::recursive_directory_iterator(tree)) Own(entry.path());
    }
    switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  ~AsOrdinaryUser() {
    if (!switched_) return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
  }
  bool Ordinary() const { return ::geteuid() != 0; }

 private:
  static constexpr uid_t kNobody = 65534;
  static void Own(const fs::path& path) {
    if (::lchown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "lchown " << path;
  }
  bool switched_ = false;
};

// The files an ordinary run of the board changes or removes, and the
// directories that hold them: what the check before processing must find
// usable.
struct Written {
  std::set<std::string> files;
  std::set<std::string> directories;
};

Written WrittenByRun(const support::FileTree& before, const support::FileTree& after) {
  Written written;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found != after.end() && found->second == bytes) continue;
    written.files.insert(name);
    written.directories.insert(fs::path(name).parent_path().string());
  }
  return written;
}

// The names whose bytes differ between two trees, or that only one holds.
std::vector<std::string> Differing(const support::FileTree& a, const support::FileTree& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    const auto found = b.find(name);
    if (found == b.end() || found->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (a.count(name) == 0) names.push_back(name);
  return names;
}

TEST_F(PreflightTest, EveryFileTheRunWritesIsCheckedForWritingBeforeAnyIsWritten) {
  builder::BoardOptions withLists;
  withLists.Mailers = withLists.AreasFile = withLists.TnetFile = withLists.Tomcat = withLists.Log = true;
  builder::BoardOptions withFiles;
  withFiles.Mailers = withFiles.Tnet = withFiles.Tomcat = true;
  for (const builder::BoardOptions& options : {withLists, withFiles}) {
    support::TempDir board;
    const fs::path root(board.path);
    const auto rebuild = [&] {
      support::RemoveTree(root);
      fs::create_directories(root);
      builder::BuildBoard(board.path, options);
      // A log to append to, so that it is one of the files written.
      if (options.Log) WriteFile(root / "DORVANE.LOG", "earlier runs\r\n");
    };
    const auto run = [&](int expectedExit) {
      support::CloseLeftWindows(state->Screen);
      NewState();
      state->ProgramDirectory = board.path + "/";
      // The first conference deleted: every other one takes a new number.
      backend.keys = {screen::AltKey('D'), screen::kKeyF10, ' ', ' '};
      EXPECT_EQ(shell::RunDorvane(*state), expectedExit);
    };

    rebuild();
    const support::FileTree original = support::ReadTree(root);
    run(0);
    Written written = WrittenByRun(original, support::ReadTree(root));
    ASSERT_GE(written.files.size(), 20u);

    const auto expectRefused = [&](const std::string& what) {
      SCOPED_TRACE(what);
      EXPECT_EQ(Differing(support::ReadTree(root), original), std::vector<std::string>{});
      const std::string errorFile = ReadFile(directory / "Dorvane.err");
      EXPECT_NE(errorFile.find("Error opening: "), std::string::npos) << errorFile;
      EXPECT_FALSE(fs::exists(root / "WC" / "DORVANE.UND"));
      fs::remove(directory / "Dorvane.err");
    };
    for (const std::string& name : written.files) {
      rebuild();
      fs::permissions(root / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      // The deleted conference's files are deleted where they can be and
      // passed over where not.
      if (fs::path(name).stem() == "MSG000" || name.ends_with("origin.000")) {
        run(0);
        continue;
      }
      // The user file is opened for its size before the editor: a run-time
      // error there, with nothing written either.
      if (name.ends_with("ALLUSERS.DAT")) {
        run(dos::kAccessDenied);
        EXPECT_EQ(Differing(support::ReadTree(root), original), std::vector<std::string>{});
        continue;
      }
      run(1);
      expectRefused(name + " read-only");
    }
    // Appending to the log needs no new name in its directory.
    written.directories.erase("");
    for (const std::string& name : written.directories) {
      rebuild();
      {
        const AsOrdinaryUser ordinary({root, directory});
        ASSERT_TRUE(ordinary.Ordinary());
        ASSERT_EQ(::chmod((root / name).c_str(), 0555), 0) << name;
        run(1);
        ASSERT_EQ(::chmod((root / name).c_str(), 0755), 0) << name;
      }
      expectRefused((name.empty() ? "the board's directory" : name) + " not writable");
    }
  }
}

}  // namespace
