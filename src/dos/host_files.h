// Host-path operations of the DOS layer, beneath dos.h: shared by its own
// files, and used by the few callers that work on resolved host paths
// (record streams, the message plan, the journal).
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "dos/dos.h"

namespace dos::host {

// Asks the test seam about a call; EINTR from the seam is asked again, as a
// real interrupted call is repeated. 0 means go ahead.
int AskSeam(const Dos& dos, IoCall call, const std::string& hostPath);

// The calls below take the whole host path, used for the seam and for
// finding the file; given a directory descriptor and a name in it, they
// find the file there instead (the path still goes to the seam).

// lstat-based: true when anything (file, directory, link) has that name.
bool NameExists(const std::string& hostPath, int directory = AT_FDCWD, const char* name = nullptr);
// True for a plain file whose write permission bits are all off, of a mode
// lstat or stat found: the DOS read-only attribute.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr bool IsReadOnlyMode(mode_t mode) { return S_ISREG(mode) && (mode & kWriteBits) == 0; }

// OpenRecordFile on a resolved host path.
OpenResult OpenRecord(Dos& dos, const std::string& hostPath);
// True when OpenRecord would open the file, found without opening it.
bool CanOpenRecord(Dos& dos, const std::string& hostPath, int directory = AT_FDCWD, const char* name = nullptr);
// Renames without replacing; 0 or the errno of the failure (EEXIST when the
// target name is taken). With a directory descriptor, both names are in it.
int RenameNoReplace(Dos& dos, const std::string& from, const std::string& to, int directory = AT_FDCWD,
                    const char* fromName = nullptr, const char* toName = nullptr);
// Deletes a plain file that is not read-only; 0 or the errno of the failure.
int Delete(Dos& dos, const std::string& hostPath);
// fsync of the directory holding hostPath; 0 or errno.
int FlushDirectoryOf(Dos& dos, const std::string& hostPath);

// A link(2) error that says the file system keeps no second names (or the
// system refuses one), rather than that something went wrong.
bool IsNoHardLinks(int error);

// The spelling of an entry of directory equal to name without regard to
// (ASCII) case, the first in byte order when there are several; empty when
// none. Listings are kept in dos.names while the system reports every
// change to them (inotify); without that, each call reads the directory.
std::string FindSpelling(const Dos& dos, const std::string& directory, std::string_view name);
// The same answer from the listing kept for the directory with that device
// and inode, without touching the disk: false when none is kept.
bool FindListedSpelling(const Dos& dos, dev_t device, ino_t inode, std::string_view name, std::string& spelling);
// The directory part of a host path ("." for a bare name).
std::string DirectoryOf(const std::string& hostPath);
// The host directory of a drive letter (upper case); null when unmapped.
const std::string* FindDrive(const Dos& dos, char letter);

}  // namespace dos::host
