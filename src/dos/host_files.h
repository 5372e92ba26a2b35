// Host-path operations shared by the DOS layer's own files (dos.cpp,
// replace_file.cpp). Everything outside src/dos/ uses dos.h instead.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "dos/dos.h"

namespace dos::host {

// Asks the test seam about a call; EINTR from the seam is asked again, as a
// real interrupted call is repeated. 0 means go ahead.
int AskSeam(const Dos& dos, IoCall call, const std::string& hostPath);

// lstat-based: true when anything (file, directory, link) has that name.
bool NameExists(const std::string& hostPath);
// True for a plain file whose write permission bits are all off.
bool IsReadOnlyFile(const std::string& hostPath);

// OpenRecordFile on a resolved host path.
std::optional<File> OpenRecord(Dos& dos, const std::string& hostPath);
// Deletes a plain file that is not read-only; 0 or the errno of the failure.
int Delete(Dos& dos, const std::string& hostPath);
// Renames without replacing; 0 or the errno of the failure (EEXIST when the
// target name is taken).
int RenameNoReplace(Dos& dos, const std::string& from, const std::string& to);
// fsync of the directory holding hostPath; 0 or errno.
int FlushDirectoryOf(Dos& dos, const std::string& hostPath);

// The spelling of an entry of directory equal to name without regard to
// (ASCII) case, the first in byte order when there are several; empty when
// none. Listings are kept in dos.names while the system reports every
// change to them (inotify); without that, each call reads the directory.
std::string FindSpelling(const Dos& dos, const std::string& directory, std::string_view name);
// The same answer from the listing kept for the directory with that device
// and inode, without touching the disk: false when none is kept.
// eventsTaken: the caller has just asked for another name and made no
// change since, so the changes queued then need not be read again.
bool FindListedSpelling(const Dos& dos, dev_t device, ino_t inode, std::string_view name, std::string& spelling,
                        bool eventsTaken = false);

// ResolvePath of two paths; when they name files of one directory, the
// directory is looked up once. An absent flag is set only when the
// directory was found and holds no entry of that name in any case.
struct ResolvedPair {
  std::string first, second;
  bool firstAbsent = false;
  bool secondAbsent = false;
};
ResolvedPair ResolvePair(const Dos& dos, std::string_view first, std::string_view second);

// The directory part of a host path ("." for a bare name).
std::string DirectoryOf(const std::string& hostPath);

}  // namespace dos::host
