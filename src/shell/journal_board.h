// The board a journal belongs to, and the directories a run on this board
// may change: those the current configuration gives it, resolved as the
// host resolves them now. A journal is carried out only on its own board
// and only within those directories.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/journal.h"
#include "shell/run_state.h"

namespace shell {

// The host directories of the board: WildcatDir, UserDir and NodeDir of
// the MAKEWILD.DAT record in state, the message directories of msgPaths,
// the mail program directories, the list files' directories and those of
// the files they list, and the directory of DORVANE.LOG.
std::vector<std::string> RunDirectories(RunState& state, const std::vector<std::string>& msgPaths);

// The message paths of the conferences in the list.
std::vector<std::string> MessagePathsOfList(const RunState& state);
// The message paths that CONFDESC.DAT names now, and the original a run
// kept of it (a cut run may have rewritten it without a deleted
// conference): read from disk, before the list is loaded.
std::vector<std::string> MessagePathsOnDisk(RunState& state);

// Reads the MAKEWILD.DAT record of the configuration's WildcatDir into
// state (FatalError when it cannot be opened).
void ReadMakeWildRecord(RunState& state);

// The board as a journal records it: the real path of WildcatDir, and
// DORVANE.LOG's host path.
std::string BoardDirectoryOf(RunState& state);
std::string LogPathOf(const RunState& state);

// Why a journal is not carried out on this board.
struct JournalRefusal {
  bool AnotherBoard = false;  // else: it names a path outside this board
  std::string Path;           // the other board (or the journal), or the path it names
};
// Checks the journal against the board under the current confinement
// (dos/run/confine.h): its drives, board and log are this configuration's, and
// every path it names lies in the board's directories.
std::optional<JournalRefusal> CheckJournalBoard(RunState& state, const RunJournal& journal,
                                                const std::string& journalPath);

}  // namespace shell
