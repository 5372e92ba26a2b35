// Which other processes hold files of given places open, found as fuser and
// lsof find them: through each process's descriptor table in /proc.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct FileHolder {
  pid_t Pid = 0;
  std::string Program;    // /proc/PID/comm
  std::string HostPath;   // the file as the system names it
  std::size_t Place = 0;  // index of the place it belongs to
  std::string Below;      // its path below that directory ("" for a file place)
};

struct HolderScan {
  std::vector<FileHolder> Holders;  // by process id, then file
  // Processes whose descriptors may not be read (another user's) and whose
  // credentials would let them reach one of the directories.
  std::size_t Unreadable = 0;
};

// places: host paths of directories (a plain file in or below one counts)
// and of files (that file counts); places that do not exist are passed
// over. The calling process itself is never reported.
HolderScan FindFileHolders(const std::vector<std::string>& places);

// Whether a process with the credentials of its /proc/PID/status text
// (Uid, Gid and Groups lines; file-system ids) may search the directory.
bool MaySearch(std::string_view statusText, const struct stat& directory);

}  // namespace dos
