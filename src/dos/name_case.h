// The spelling of a name that Dorvane puts on the board: the case style of
// the file the new one comes from, so that a board kept in lower case (as a
// DOS emulator's drive often is) stays so. A name already on disk keeps its
// spelling; only names made anew are spelt here.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// name in the case style of model: in lower case when model's letters are
// all lower case, in upper case when they are all upper case, as written
// when model mixes both or has no letters. Only the letters A to Z count.
std::string NameInCaseOf(std::string_view name, std::string_view model);

// The last component of a host path ("a/b/NAME" gives "NAME").
std::string_view LastName(std::string_view hostPath);

// The host path a new file is given: hostPath itself when anything has
// that name on disk, otherwise hostPath with its last component in the case
// style of the last component of modelHostPath (the file it comes from).
std::string NewNameLike(const std::string& hostPath, std::string_view modelHostPath);

}  // namespace dos
