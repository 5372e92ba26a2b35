// Dorvane never works on a board that something else is using: one Dorvane
// per board (a lock on the board's WildcatDir), no other program holding
// the board's files open, and no change to the loaded files while the
// editor shows them. Each check that refuses shows its window and says in
// the run's ending words why nothing was written.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"
#include "dos/dos.h"
#include "dos/host/file_holders.h"
#include "shell/run_state.h"

namespace shell {

// Takes the board's lock (settings.WildcatDir, read by the configuration
// checks) into state.BoardLock, where it stays until the program ends; true
// at once when this run holds it already. False, after the window saying
// which Dorvane holds it, when another one does: the run then ends with
// exit code 1. Also what an undo or the finishing of an interrupted run
// takes first.
bool TakeBoardLock(RunState& state);

// Right after the configuration checks: the lock, and the stamps of
// CONFDESC.DAT and MAKEWILD.DAT before they are read.
bool TakeBoard(RunState& state);

// After loading, before the editor: no other process holds a file of the
// board open. Stamps the user file.
bool CheckBoardFree(RunState& state);

// Just before processing: still no other process holds a file of the
// board, and the files loaded are the files on the board. When not, the
// window says so and what the sysop may do: with programs holding files,
// stop them and go back to the editor with the edits kept (any key), or
// leave (Esc); with files changed, reload the board and lose the edits (Y),
// or leave (N). Leaving sets the run's ending words.
enum class BoardCheck { kFree, kBackToEditor, kReload, kLeave };
BoardCheck CheckBoardBeforeProcessing(RunState& state);

// An "Error!" window of the lines (each centred, cut to the window's width
// at its end), a blank line and the key prompt, closed by a key.
void ShowRefusal(screen::Screen& screen, const std::vector<std::string>& lines);

// The board's places as DOS paths: the directories WildcatDir, UserDir,
// NodeDir, every message-base directory, the mail program directories
// (ending in "\"), and the list files with the files they list. msgPaths
// are in conference order. A directory given as an empty path (the current
// directory) stands for the board's own files in it only.
std::vector<std::string> BoardPlaces(dos::Dos& dos, const config::Settings& settings, const std::string& userDir,
                                     const std::string& nodeDir, const std::vector<std::string>& msgPaths);

// A holder's file as the board names it: the place's DOS name with the
// path below it, in upper case and with backslashes.
std::string BoardFileName(const std::vector<std::string>& places, const dos::FileHolder& holder);

// The board's other users found by the scan of its places (host paths
// resolved from places), or by dos.HolderScan when a test sets it.
dos::HolderScan ScanBoardPlaces(const dos::Dos& dos, const std::vector<std::string>& places);

}  // namespace shell
