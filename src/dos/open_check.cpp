/*
 * Judges from the listed mode first, and asks the system only about regular files with a write
 * bit.
 */
#include "dos/open_check.h"

#include <fcntl.h>
#include <unistd.h>

#include "dos/host_files.h"

namespace dos {

bool CanOpenListedRecord(Dos& dos, const std::string& hostPath, int directory, const char* name, mode_t listedMode) {
  if (S_ISLNK(listedMode)) return host::CanOpenRecord(dos, hostPath, directory, name);
  if (!S_ISREG(listedMode) || (listedMode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (host::AskSeam(dos, IoCall::kOpen, hostPath) != 0) return false;
  // AT_EACCESS checks with the effective ids, as an open does.
  return ::faccessat(directory, name, R_OK | W_OK, AT_EACCESS) == 0;
}

}  // namespace dos
