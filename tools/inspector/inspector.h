// The board inspector: what a sysop reads to check a board, or a run of
// Dorvane on it, before trusting it. Read-only: it never writes in a board.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inspector/board_snapshot.h"

namespace inspector {

struct ReportOptions {
  std::size_t Users = 20;  // users listed one by one; the rest are counted
};

// The report of one board (a directory holding DORVANE.CFG, or the file).
// Ends through dos::FatalError when the board cannot be read.
std::string InspectBoard(const std::string& path, const ReportOptions& options);

// What differs from board `before` to board `after`, in sysop terms.
std::string DiffBoards(const std::string& before, const std::string& after, const ReportOptions& options);

// What differs between the .DVN backups beside a board's files and the
// files as they are now (only for the files that have backups).
std::string DiffBackups(const std::string& board, const ReportOptions& options);

// The whole command: arguments without the program name. Fills out and
// err; returns the exit code (0 done, 1 board unreadable, 2 usage error).
int RunInspector(const std::vector<std::string>& arguments, std::string& out, std::string& err);

// Shared by the report and the diff.
std::string ReportDiff(const Board& before, const Board& after, const ReportOptions& options);

}  // namespace inspector
