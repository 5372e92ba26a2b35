#include "dos/run/write_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/host_files.h"
#include "dos/run/keep.h"

namespace dos {

namespace {

// Whether the directory must be there, or may be missing (DORVANE.UND).
enum class Presence { kRequired, kOptional };

// A directory that is there must let the effective user add and remove
// names; a required one that is not there refuses with its reason. An
// optional one that is something else than a directory is left to the
// run's own check of its undo data, which names it.
std::optional<WriteRefusal> RefusedDirectory(const std::string& hostDirectory, Presence presence) {
  struct stat st;
  if (::lstat(hostDirectory.c_str(), &st) != 0) {
    if (errno == ENOENT && presence == Presence::kOptional) return std::nullopt;
    return WriteRefusal{hostDirectory, errno};
  }
  if (presence == Presence::kOptional && !S_ISDIR(st.st_mode)) return std::nullopt;
  if (S_ISLNK(st.st_mode) && ::stat(hostDirectory.c_str(), &st) != 0) return WriteRefusal{hostDirectory, errno};
  if (!S_ISDIR(st.st_mode)) return WriteRefusal{hostDirectory, ENOTDIR};
  if (::faccessat(AT_FDCWD, hostDirectory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return WriteRefusal{hostDirectory, errno};
  return std::nullopt;
}

}  // namespace

std::optional<WriteRefusal> RefusedForWriting(const Dos& dos, std::string_view dosPath, WriteScope scope) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty()) return WriteRefusal{std::string(dosPath), ENOENT};
  struct stat st;
  if (::stat(hostPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return WriteRefusal{hostPath, EISDIR};
    // The read-only attribute refuses every user, root too.
    if (host::IsReadOnlyMode(st.st_mode)) return WriteRefusal{hostPath, EACCES};
    if (::faccessat(AT_FDCWD, hostPath.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return WriteRefusal{hostPath, errno};
  } else if (errno != ENOENT) {
    return WriteRefusal{hostPath, errno};
  }
  if (scope == WriteScope::kFile) return std::nullopt;
  if (std::optional<WriteRefusal> refusal = RefusedDirectory(host::DirectoryOf(hostPath), Presence::kRequired))
    return refusal;
  return RefusedDirectory(KeepDirectoryOf(hostPath), Presence::kOptional);
}

std::optional<WriteRefusal> RefusedForRenaming(const Dos& dos, std::string_view dosDirectory) {
  std::string hostDirectory = ResolvePath(dos, dosDirectory);
  if (hostDirectory.empty() && !dosDirectory.empty()) return WriteRefusal{std::string(dosDirectory), ENOENT};
  if (hostDirectory.empty()) hostDirectory = ".";
  if (std::optional<WriteRefusal> refusal = RefusedDirectory(hostDirectory, Presence::kRequired)) return refusal;
  const std::string inside = hostDirectory.back() == '/' ? hostDirectory : hostDirectory + "/";
  return RefusedDirectory(KeepDirectoryOf(inside + "x"), Presence::kOptional);
}

}  // namespace dos
