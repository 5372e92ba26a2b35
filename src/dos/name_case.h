// The spelling of a name that Dorvane gives a file: the case style of the
// file it comes from, so that a board kept in lower case stays so.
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
// The host path with its last component spelt as in NameInCaseOf.
std::string InCaseOf(const std::string& hostPath, std::string_view model);

}  // namespace dos
