// Putting a rewritten file in place of the old one.
#pragma once

#include <source_location>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// The end of every whole-file rewrite: the old file becomes the backup (an
// old backup goes) and the temporary file takes the name; a missing
// temporary file leaves no file at the name, a missing name no backup. It
// is done so that the name never stops existing: the old file is kept as
// the backup by a hard link, then the temporary file is renamed over the
// name in one step (two renames where the file system has no hard links).
// The new file keeps the permission bits, owner and group of the file it
// replaces and the spelling of its name (a backup or name not on disk yet
// is lower case when the file it comes from is named in lower case,
// name_case.h); it is flushed before it takes the name, and the directory
// after. Where it would stop part way or lose the name (a read-only name or
// backup, a name or temporary file that is there but cannot be opened) it
// raises the run-time error before anything has changed.
void BackupAndReplace(Dos& dos, std::string_view name, std::string_view backup, std::string_view temporary,
                      std::source_location where = std::source_location::current());

}  // namespace dos
