// Whether a file the run will rewrite, rename or remove can be, found with
// the effective user's rights and without changing anything, so that the
// run can refuse before its first write rather than stop halfway.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// What refuses: the host file or directory and the system's reason.
struct WriteRefusal {
  std::string HostPath;
  int Error = 0;
};

// How much of the file's place the run changes.
enum class WriteScope {
  kFile,          // the file is written where it is
  kFileAndNames,  // its directory (and the DORVANE.UND in it) gets and loses names too
};

// None when the file of dosPath, if it is there, opens for reading and
// writing (a plain file without the read-only attribute) and, for
// kFileAndNames, its directory and the DORVANE.UND directory in it, if any, take
// new names and give up old ones. A file that is not there is no refusal:
// whether it must be there is the caller's question.
std::optional<WriteRefusal> RefusedForWriting(const Dos& dos, std::string_view dosPath, WriteScope scope);

// The same for a directory whose files are renamed and removed.
std::optional<WriteRefusal> RefusedForRenaming(const Dos& dos, std::string_view dosDirectory);

}  // namespace dos
