// Putting a rewritten file in place of the old one.
#pragma once

#include <source_location>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// If target exists (could be opened for reading and writing, which is
// checked without opening it), delete it; then, if source exists, rename it
// to target. A missing source does nothing more; a source that is there but
// cannot be opened (read-only, a directory, a refused open) is the run-time
// error 5 before anything changes. Every failure to delete or rename is a
// run-time error. A target not on disk is lower case when the source is
// named in lower case (name_case.h). The directory is not flushed here:
// callers that rename many files flush it once after.
// True when the directory changed (the target deleted or the source moved).
bool ReplaceFile(Dos& dos, std::string_view source, std::string_view target,
                 std::source_location where = std::source_location::current());

// The end of every whole-file rewrite: the old file becomes the backup and
// the temporary file takes its name, the same end state as
// ReplaceFile(name, backup) then ReplaceFile(temporary, name), but done so
// that the name never stops existing: the old file is kept as the backup by
// a hard link, then the temporary file is renamed over the name in one
// step (two renames where the file system has no hard links). The new file
// keeps the permission bits, owner and group of the file it replaces and
// the spelling of its name (a backup or name not on disk yet is lower case
// when the file it comes from is named in lower case, name_case.h); it is
// flushed before it takes the name, and the directory after. Where that pair would fail or lose the name (a read-only
// name or backup, a temporary file that is there but cannot be opened) it
// raises the run-time error before anything has changed.
void BackupAndReplace(Dos& dos, std::string_view name, std::string_view backup, std::string_view temporary,
                      std::source_location where = std::source_location::current());

}  // namespace dos
