// The spelling of a name that Dorvane puts on the board: beside a file named
// in lower case the new name is lower case too, so that a board kept in
// lower case (as a DOS emulator's drive often is) stays so; anywhere else it
// is spelt as the program writes it. A name already on disk keeps its
// spelling; only names made anew are spelt here.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// name in lower case when model's letters are all lower case; as written
// when model has an upper-case letter or no letters at all. Only the
// letters A to Z count.
std::string NameInCaseOf(std::string_view name, std::string_view model);

// The last component of a host path ("a/b/NAME" gives "NAME").
std::string_view LastName(std::string_view hostPath);

// The host path a new file is given: hostPath itself when anything has
// that name on disk, otherwise hostPath with its last component spelt by
// NameInCaseOf after the last component of modelHostPath (the file it
// comes from).
std::string NewNameLike(const std::string& hostPath, std::string_view modelHostPath);

}  // namespace dos
