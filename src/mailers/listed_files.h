// The files an AREASFILE or TNETFILE list names.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"

namespace mailers {

// The files a list names, in list order, each once (by its host file);
// a list that cannot be read is FatalError when required, else none.
std::vector<std::string> ListedFiles(dos::Dos& dos, const std::string& listPath, bool tnetList, bool required);

}  // namespace mailers
