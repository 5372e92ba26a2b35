// What the tests of a board that cannot be trusted share: the board owned
// by an unprivileged account (when the test runs as root), a second board
// standing for everything outside this one, a run cut at a chosen point of
// its journal, and the journal's fields.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "reliability/reliability_fixture.h"

namespace reliability {

// The board's own account when the tests run as root (nobody, nogroup).
inline constexpr uid_t kAccount = 65534;
inline constexpr gid_t kAccountGroup = 65534;

inline bool AsRoot() { return ::geteuid() == 0; }

// Gives every name under root (root included, links not followed) to the
// account, and lets it reach the board through the temporary directory.
inline void GiveToAccount(const SweepBoard& board) {
  if (!AsRoot()) return;
  ::chmod(board.dir.path.c_str(), 0755);
  ::lchown(board.root.c_str(), kAccount, kAccountGroup);
  for (const auto& entry : fs::recursive_directory_iterator(board.root))
    ::lchown(entry.path().c_str(), kAccount, kAccountGroup);
}

// Every plain file under root with the journal: what "nothing was
// written" compares. Dorvane.err is the report of a failure, not a change.
inline Tree Everything(const fs::path& root) {
  Tree tree = support::ReadTree(root);
  tree.erase("Dorvane.err");
  return tree;
}

inline std::string Shown(const RunResult& result) { return result.noticeScreens + result.lastScreen; }

// The screens name a file of the board: by its whole host path, or (a
// window shortens a long one from the left) from the board's directory on.
inline bool ShowsPath(const std::string& shown, const fs::path& path, const SweepBoard& board) {
  return shown.find(path.string()) != std::string::npos ||
         shown.find(fs::relative(path, board.dir.path).string()) != std::string::npos;
}

inline fs::path JournalPath(const SweepBoard& board) { return board.root / "WC" / "DORVANE.JNL"; }

// Runs the fixture's edit in a child that is killed at the first I/O call
// after the journal holds marker.
inline void RunCutAt(SweepBoard& board, const std::string& marker) {
  const fs::path journal = JournalPath(board);
  RunInKilledChild([&](const Seam& seam) { board.Run(seam); },
                   [&] { return support::ReadFile(journal).find(marker) != std::string::npos; },
                   "the run ended before its journal held " + marker);
}

// A text as a journal value holds it: the bytes from '!' to '~' as they
// are, but for '%' and '='; any other byte as %XX.
inline std::string Escaped(const std::string& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    if (c > ' ' && c < 0x7F && c != '%' && c != '=') {
      text += static_cast<char>(c);
    } else {
      text += '%';
      text += kDigits[c >> 4];
      text += kDigits[c & 15];
    }
  }
  return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// In the journal's lines that begin with keyword, every field (key=value)
// that names a path under from is made to name the same path under to.
// Returns how many fields changed.
inline int RedirectPaths(const fs::path& journal, const std::string& keyword, const fs::path& from,
                         const fs::path& to) {
  const std::string oldPrefix = Escaped(from.string()), newPrefix = Escaped(to.string());
  int changed = 0;
  std::string text;
  for (const std::string& line : Lines(support::ReadFile(journal))) {
    std::string out = line;
    if (line.rfind(keyword + " ", 0) == 0) {
      out.clear();
      std::size_t start = 0;
      while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string field = line.substr(start, end - start);
        const std::size_t value = field.find('=') + 1;
        if (value != 0 && field.compare(value, oldPrefix.size(), oldPrefix) == 0) {
          field = field.substr(0, value) + newPrefix + field.substr(value + oldPrefix.size());
          ++changed;
        }
        out += (out.empty() && start == 0 ? "" : " ") + field;
        start = end + 1;
      }
    }
    text += out + "\n";
  }
  support::WriteFile(journal, text);
  return changed;
}

}  // namespace reliability
