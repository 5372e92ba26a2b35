// Paths: DOS paths resolved onto the host (drives, names matched without
// regard to case).
#include "dos/dos.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "dos/host_files.h"

namespace dos {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// What a lookup learnt of an entry: its lstat, when one was made.
struct EntryStat {
  bool Known = false;
  struct stat St {};
};

// The entry of directory that a component names: the exact spelling when it
// exists, else the spelling the name cache finds; empty when none. Given
// the directory's own lstat, a listing the cache keeps for it answers
// without a lookup on disk. found receives the entry's lstat when made.
std::string MatchEntry(const Dos& dos, const std::string& directory, std::string_view component,
                       const EntryStat& parent, EntryStat& found) {
  found.Known = false;
  std::string spelling;
  if (parent.Known && S_ISDIR(parent.St.st_mode) &&
      host::FindListedSpelling(dos, parent.St.st_dev, parent.St.st_ino, component, spelling))
    return spelling;
  if (::lstat(Join(directory, component).c_str(), &found.St) == 0) {
    found.Known = true;
    return std::string(component);
  }
  return host::FindSpelling(dos, directory.empty() ? "." : directory, component);
}

// Directories are looked up on disk, so that their lstat is known; the
// last component may then be answered by the listing of its directory.
std::string Resolve(const Dos& dos, std::string_view dosPath) {
  bool matching = true;
  EntryStat last;
  std::string result;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    const char letter = AsciiUpper(rest[0]);
    const std::string* drive = host::FindDrive(dos, letter);
    if (drive == nullptr) return {};
    result = *drive;
    rest.remove_prefix(2);
    if (rest.empty()) return result;
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    result = "/";
  }
  const bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::string name(component);
    if (matching && component != "." && component != "..") {
      const bool lastComponent = rest.find_first_not_of("\\/", start) == std::string_view::npos;
      const EntryStat parent = lastComponent ? last : EntryStat{};
      std::string entry = MatchEntry(dos, result, component, parent, last);
      if (entry.empty()) {
        matching = false;  // the rest does not exist: kept as written
      } else {
        name = entry;
      }
    } else {
      last.Known = false;  // "." and "..": the directory is another one
    }
    result = Join(result, name);
  }
  if (trailingSeparator && !result.empty() && result.back() != '/') result += '/';
  return result;
}

// The directory part of a DOS path up to its last separator, and the name
// after it; false when there is no such plain name.
bool SplitName(std::string_view dosPath, std::string_view& directory, std::string_view& name) {
  const std::size_t separator = dosPath.find_last_of("\\/");
  if (separator == std::string_view::npos) return false;
  directory = dosPath.substr(0, separator + 1);
  name = dosPath.substr(separator + 1);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string ResolvePath(const Dos& dos, std::string_view dosPath) { return Resolve(dos, dosPath); }

std::string ResolveDirectoryOf(const Dos& dos, std::string_view dosPath) {
  std::string_view directory, name;
  if (!SplitName(dosPath, directory, name)) {
    const std::string resolved = ResolvePath(dos, dosPath);
    return resolved.empty() ? resolved : host::DirectoryOf(resolved);
  }
  std::string resolved = Resolve(dos, directory);
  if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

namespace host {

// The host directory of a drive letter (upper case); null when unmapped.
const std::string* FindDrive(const Dos& dos, char letter) {
  auto drive = dos.Drives.find(letter);
  if (drive == dos.Drives.end()) drive = dos.Drives.find(AsciiLower(letter));
  if (drive == dos.Drives.end() || drive->second.empty()) return nullptr;
  return &drive->second;
}

std::string DirectoryOf(const std::string& hostPath) {
  const std::string_view part = DirectoryPart(hostPath, kHostSeparator);
  if (part.empty()) return ".";
  if (part.size() == 1) return "/";
  return std::string(part.substr(0, part.size() - 1));
}

}  // namespace host

}  // namespace dos
