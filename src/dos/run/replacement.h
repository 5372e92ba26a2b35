// A file rewritten in place by a run: its new form written beside it while
// the run keeps undo data, or the file itself otherwise, and the rewrite's end.
#pragma once

#include <optional>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// A file that a step rewrites in place: while the run is recorded for its
// undo, the new contents go to a new file beside the kept original (in the
// DORVANE.UND directory), which takes the file's name at the end, so the
// original stays whole and a cut run never leaves records half remapped.
std::optional<File> CreateReplacement(Dos& dos, const File& original);

// Ends the rewrite: the file flushed and closed in place, or the
// replacement closed and put in its place.
void FinishRewrite(Dos& dos, File& file, std::optional<File>& replacement);
// True, after clearing what a cut run left, when the run being finished has
// replaced the file already.
bool ReplacedAlready(Dos& dos, std::string_view dosPath);

// Closes a file rewritten in place, flushed first when the run is durable:
// a later step's changes never reach the disk without this one's.
void CloseInPlace(const Dos& dos, File& file);

}  // namespace dos
