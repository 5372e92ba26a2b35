// The undo data a journal names: in each DORVANE.UND directory, the names
// Dorvane made there and what each must be. Nothing else in such a
// directory is Dorvane's, and nothing else is ever touched.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/run/keep.h"
#include "shell/journal.h"

namespace shell {

// The names the journal's run makes (or has made) in its DORVANE.UND
// directories: a second name of each original, the message-base files it
// sets aside, and its working files DORVANE.NEW and DORVANE.PRE.
KeptEntries KeptEntriesOf(const RunJournal& journal);

// The first path of undo data that is not Dorvane's: a DORVANE.UND that is
// not a real directory on its parent's device, a name that named says
// Dorvane made but that is not what Dorvane left there, or a name that
// planned will make but that something else holds already. Looked at
// beneath the board (dos/run/confine.h), never through a link.
std::optional<std::string> FindForeignUndoData(const dos::Dos& dos, const KeptEntries& named,
                                               const KeptEntries& planned);

// Where the named undo data cannot be removed (a directory the user may not
// change): the path and the system's reason.
struct RemovalProblem {
  std::string Path;
  int Error = 0;
};
std::optional<RemovalProblem> FindUnremovableUndoData(const dos::Dos& dos, const KeptEntries& named);

// Removes the named entries and each directory left empty; the directories
// that other entries keep.
std::vector<std::string> RemoveUndoData(dos::Dos& dos, const KeptEntries& named);

}  // namespace shell
