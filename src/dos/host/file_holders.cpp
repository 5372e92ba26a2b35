#include "dos/host/file_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <set>
#include <utility>

namespace dos {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Place {
  std::string Path;  // canonical
  bool Directory = false;
  struct stat Status {};
  std::size_t Index = 0;
};

std::vector<Place> CanonicalPlaces(const std::vector<std::string>& places) {
  std::vector<Place> found;
  for (std::size_t i = 0; i < places.size(); ++i) {
    char resolved[PATH_MAX];
    if (places[i].empty() || ::realpath(places[i].c_str(), resolved) == nullptr) continue;
    Place place;
    place.Path = resolved;
    if (::stat(resolved, &place.Status) != 0) continue;
    place.Directory = S_ISDIR(place.Status.st_mode);
    place.Index = i;
    found.push_back(std::move(place));
  }
  return found;
}

// The place a path is in, the deepest directory winning; nullptr for none.
const Place* PlaceOf(const std::vector<Place>& places, std::string_view path) {
  const Place* best = nullptr;
  for (const Place& place : places) {
    bool inside;
    if (!place.Directory) {
      inside = path == place.Path;
    } else if (place.Path == "/") {
      inside = path.size() > 1;
    } else {
      inside = path.size() > place.Path.size() + 1 && path.starts_with(place.Path) && path[place.Path.size()] == '/';
    }
    if (inside && (best == nullptr || place.Path.size() > best->Path.size())) best = &place;
  }
  return best;
}

// A small /proc file read whole (they report a size of 0); "" when unreadable.
std::string ReadProcFile(int directory, const char* name) {
  const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// The numbers after "Key:" on the status line of that key.
std::vector<unsigned long> StatusNumbers(std::string_view status, std::string_view key) {
  std::vector<unsigned long> numbers;
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    line.remove_prefix(key.size() + 1);
    while (!line.empty()) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      unsigned long value = 0;
      const auto result = std::from_chars(line.data(), line.data() + line.size(), value);
      if (result.ec != std::errc()) break;
      numbers.push_back(value);
      line.remove_prefix(static_cast<std::size_t>(result.ptr - line.data()));
    }
    break;
  }
  return numbers;
}

bool IsProcessId(const char* name, pid_t& pid) {
  const char* end = name;
  while (*end != '\0') ++end;
  const auto result = std::from_chars(name, end, pid);
  return end != name && result.ec == std::errc() && result.ptr == end;
}

// The plain files of one process's descriptor table that lie in a place.
void ScanDescriptors(int fdDirectory, pid_t pid, const std::string& program, const std::vector<Place>& places,
                     HolderScan& scan) {
  DirHandle fds(::fdopendir(fdDirectory));
  if (fds == nullptr) {
    ::close(fdDirectory);
    return;
  }
  std::set<std::string> seen;
  while (const dirent* entry = ::readdir(fds.get())) {
    if (entry->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(::dirfd(fds.get()), entry->d_name, target, sizeof target - 1);
    if (length <= 0 || target[0] != '/') continue;  // pipes, sockets, anon inodes
    const std::string path(target, static_cast<std::size_t>(length));
    const Place* place = PlaceOf(places, path);
    if (place == nullptr || seen.contains(path)) continue;
    struct stat status {};
    if (::fstatat(::dirfd(fds.get()), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
    seen.insert(path);
    FileHolder holder;
    holder.Pid = pid;
    holder.Program = program;
    holder.HostPath = path;
    holder.Place = place->Index;
    if (place->Directory) holder.Below = path.substr(place->Path == "/" ? 1 : place->Path.size() + 1);
    scan.Holders.push_back(std::move(holder));
  }
}

std::string ProgramName(int processDirectory) {
  std::string name = ReadProcFile(processDirectory, "comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

}  // namespace

bool MaySearch(std::string_view statusText, const struct stat& directory) {
  const std::vector<unsigned long> uids = StatusNumbers(statusText, "Uid");
  const std::vector<unsigned long> gids = StatusNumbers(statusText, "Gid");
  if (uids.size() < 4 || gids.size() < 4) return false;
  const unsigned long uid = uids[3], gid = gids[3];  // the file-system ids
  if (uid == 0) return true;
  if (uid == directory.st_uid) return (directory.st_mode & S_IXUSR) != 0;
  std::vector<unsigned long> groups = StatusNumbers(statusText, "Groups");
  groups.push_back(gid);
  if (std::find(groups.begin(), groups.end(), static_cast<unsigned long>(directory.st_gid)) != groups.end())
    return (directory.st_mode & S_IXGRP) != 0;
  return (directory.st_mode & S_IXOTH) != 0;
}

HolderScan FindFileHolders(const std::vector<std::string>& places) {
  HolderScan scan;
  const std::vector<Place> canonical = CanonicalPlaces(places);
  if (canonical.empty()) return scan;
  DirHandle proc(::opendir("/proc"));
  if (proc == nullptr) return scan;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc.get())) {
    pid_t pid = 0;
    if (!IsProcessId(entry->d_name, pid) || pid == self) continue;
    const int processDirectory = ::openat(::dirfd(proc.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (processDirectory < 0) continue;  // ended meanwhile
    const int fdDirectory = ::openat(processDirectory, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirectory >= 0) {
      ScanDescriptors(fdDirectory, pid, ProgramName(processDirectory), canonical, scan);
    } else if (errno == EACCES) {
      // Kernel threads (an empty command line) hold no files.
      const bool userProcess = !ReadProcFile(processDirectory, "cmdline").empty();
      const std::string status = ReadProcFile(processDirectory, "status");
      const bool reaches = std::any_of(canonical.begin(), canonical.end(), [&](const Place& place) {
        return place.Directory && MaySearch(status, place.Status);
      });
      if (userProcess && reaches) ++scan.Unreadable;
    }
    ::close(processDirectory);
  }
  std::sort(scan.Holders.begin(), scan.Holders.end(), [](const FileHolder& a, const FileHolder& b) {
    return a.Pid != b.Pid ? a.Pid < b.Pid : a.HostPath < b.HostPath;
  });
  return scan;
}

}  // namespace dos
