// Whether a record file can be opened, told from what a listing of its
// directory found already, so that a plan over thousands of files asks the
// system once per file rather than twice.
#pragma once

#include <sys/stat.h>

#include <string>

#include "dos/dos.h"

namespace dos {

// The answer of host::CanOpenRecord for the name in the directory, given
// the mode lstat found for that name: a symbolic link is looked at as
// CanOpenRecord does; anything else is told from the mode and the system's
// access check.
bool CanOpenListedRecord(Dos& dos, const std::string& hostPath, int directory, const char* name, mode_t listedMode);

}  // namespace dos
