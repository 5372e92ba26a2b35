/*
 * Turns DOS paths into Linux host paths and carries out file operations on them. Most public calls
 * that take a path first run it through Resolve, which walks the components and asks MatchEntry
 * for the spelling on disk; the host path then goes to a helper that makes the system calls.
 * Failed opens and creates leave errno and lastFailedOpen set for the caller, while calls on an
 * open File raise a run-time error at the caller's location. The Dos passed along holds the shared
 * state: drive map, fault seam, chunk limit and name cache. A File owns its descriptor, and fd -1
 * marks it closed.
 */
#include "dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

// A file counts as read-only when all three bits are off: mode 0444 gives 0 and is refused for
// writing, while 0464 still has the group bit and passes. The test looks at the mode alone, so it
// holds for root as well.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty directory stands for the current one, so the name stays relative. The root needs its
// own case: "/" and "x" give "/x", not "//x".
std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// What a lookup learnt of an entry: its lstat, when one was made.
struct EntryStat {
  // Test this before reading st: a failed lstat, or a spelling taken from a listing, leaves st
  // without usable data.
  bool known = false;
  struct stat st {};
};

// The entry of directory that a component names: the exact spelling when it
// exists, else the spelling the name cache finds; empty when none. Given
// the directory's own lstat, a listing the cache keeps for it answers
// without a lookup on disk. found receives the entry's lstat when made.
std::string MatchEntry(const Dos& dos, const std::string& directory, std::string_view component,
                       const EntryStat& parent, EntryStat& found, bool eventsTaken = false) {
  // Resolve passes the same found for one component after another. A leftover true would let the
  // next component be looked up in the listing of the wrong directory.
  found.known = false;
  std::string spelling;
  if (parent.known && S_ISDIR(parent.st.st_mode) &&
      host::FindListedSpelling(dos, parent.st.st_dev, parent.st.st_ino, component, spelling, eventsTaken))
    return spelling;
  // lstat makes a dangling link count as an existing entry. For a link it reports the link's own
  // inode and type, so the S_ISDIR test above later turns a linked directory away from the listing
  // shortcut.
  if (::lstat(Join(directory, component).c_str(), &found.st) == 0) {
    found.known = true;
    return std::string(component);
  }
  // While Resolve has gathered nothing yet, directory is empty and means the current directory,
  // which is passed on as ".".
  return host::FindSpelling(dos, directory.empty() ? "." : directory, component);
}

// The host directory of a drive letter (upper case); null when unmapped.
const std::string* FindDrive(const Dos& dos, char letter) {
  // An upper-case key wins over a lower-case one. A drive mapped to an empty string counts as
  // unmapped, because Resolve would otherwise treat it as the current directory.
  auto drive = dos.drives.find(letter);
  if (drive == dos.drives.end()) drive = dos.drives.find(AsciiLower(letter));
  if (drive == dos.drives.end() || drive->second.empty()) return nullptr;
  return &drive->second;
}

void CloseDescriptor(int fd) {
  // Linux releases the descriptor even when close reports EINTR: never repeat.
  ::close(fd);
}

// The File takes over fd and closes it from here on. The dos pointer is borrowed, so the Dos must
// outlive the File's use of it.
File MakeFile(Dos& dos, int fd, const std::string& hostPath) {
  File file;
  file.dos = &dos;
  file.fd = fd;
  file.hostPath = hostPath;
  return file;
}

// kRead is the one mode that accepts a file without write bits; kRecord opens for reading and
// writing, kAppend for writing at the end.
enum class Access { kRecord, kRead, kAppend };

// A failed open or create: kept in the Dos for the report that follows.
std::nullopt_t Failed(Dos& dos, const std::string& hostPath) {
  // Reads errno, so call it before anything else can overwrite the failing call's value.
  dos.lastFailedOpen = Dos::FailedOpen{hostPath, errno};
  return std::nullopt;
}

// Each failure returns nullopt with errno set, which OpenExisting relies on. When name is given it
// is looked up relative to the directory descriptor, and hostPath then serves for the seam and the
// reports; when it is null, hostPath itself is opened.
std::optional<File> OpenExistingFile(Dos& dos, const std::string& hostPath, Access access, int directory,
                                     const char* name) {
  if (hostPath.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (name == nullptr) name = hostPath.c_str();
  struct stat st;
  // Flags of 0 follow links, so a link to a plain file can be opened. Checking the type before the
  // open also keeps a FIFO from blocking it.
  if (::fstatat(directory, name, &st, 0) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  if (access != Access::kRead && (st.st_mode & kWriteBits) == 0) {
    errno = EACCES;
    return std::nullopt;
  }
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case Access::kRecord: flags |= O_RDWR; break;
    case Access::kRead: flags |= O_RDONLY; break;
    case Access::kAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  int fd;
  // An interrupted open goes round again and asks the seam again, so the seam sees one question
  // for each attempt.
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kOpen, hostPath)) {
      errno = fault;
      return std::nullopt;
    }
    fd = ::openat(directory, name, flags);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) return std::nullopt;
  // The name may have changed between stat and open: check what was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (access != Access::kRead && (st.st_mode & kWriteBits) == 0)) {
    // Closed before errno is set, since close may change errno.
    CloseDescriptor(fd);
    errno = EACCES;
    return std::nullopt;
  }
  // O_APPEND alone sends each write to the end, but the offset starts at 0. The seek lets Position
  // report the end of the file before the first write.
  if (access == Access::kAppend) ::lseek(fd, 0, SEEK_END);
  return MakeFile(dos, fd, hostPath);
}

std::optional<File> OpenExisting(Dos& dos, const std::string& hostPath, Access access, int directory = AT_FDCWD,
                                 const char* name = nullptr) {
  std::optional<File> file = OpenExistingFile(dos, hostPath, access, directory, name);
  if (!file) return Failed(dos, hostPath);
  return file;
}

const char* OperationName(IoCall call) {
  switch (call) {
    case IoCall::kOpen: return "open";
    case IoCall::kCreate: return "create";
    case IoCall::kRead: return "read";
    case IoCall::kWrite: return "write";
    case IoCall::kSeek: return "seek in";
    case IoCall::kFlush: return "flush";
    case IoCall::kClose: return "close";
    case IoCall::kRename: return "rename";
    case IoCall::kLink: return "link";
    case IoCall::kDelete: return "delete";
  }
  return "use";
}

// Bytes for the next read or write system call: all, or the seam's limit.
std::size_t Chunk(const File& file, std::size_t wanted) {
  // With ioChunk 10, a wish for 25 bytes gives 10 and a wish for 4 gives 4. WritePieces passes
  // SIZE_MAX to learn the limit itself. A File without a Dos has no limit.
  const std::size_t limit = file.dos != nullptr ? file.dos->ioChunk : 0;
  return limit != 0 && wanted > limit ? limit : wanted;
}

void RequireOpen(const File& file, std::source_location where) {
  // Checked ahead of the seam and the system call, so a closed File reports kFileNotOpen and not a
  // read or write error.
  if (file.fd < 0) RaiseRunTimeError(kFileNotOpen, IoFailure{"use", EBADF, file.hostPath}, where);
}

// Asks the seam for a call on an open file; a fault fails the call with code.
void AskOrRaise(const File& file, IoCall call, int code, std::source_location where) {
  if (file.dos == nullptr) return;
  if (int fault = host::AskSeam(*file.dos, call, file.hostPath))
    RaiseRunTimeError(code, IoFailure{OperationName(call), fault, file.hostPath}, where);
}

// A failed call on an open file, errno telling why.
[[noreturn]] void RaiseFor(const File& file, int code, IoCall call, std::source_location where) {
  // Call it directly after the failing system call: errno is read here.
  RaiseRunTimeError(code, IoFailure{OperationName(call), errno, file.hostPath}, where);
}

}  // namespace

namespace host {

int AskSeam(const Dos& dos, IoCall call, const std::string& hostPath) {
  // EINTR is absorbed by asking again, so callers get either 0 or a final errno value. The seam
  // has to change its answer for the loop to end.
  if (!dos.fault) return 0;
  for (;;) {
    int answer = dos.fault(call, hostPath);
    if (answer != EINTR) return answer;
  }
}

bool NameExists(const std::string& hostPath, int directory, const char* name) {
  struct stat st;
  // The link itself is looked at, so a dangling link exists. Any lookup failure, a denied
  // directory included, reads as false.
  return !hostPath.empty() && ::fstatat(directory, name ? name : hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsReadOnlyFile(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0;
}

std::optional<File> OpenRecord(Dos& dos, const std::string& hostPath, int directory, const char* name) {
  return OpenExisting(dos, hostPath, Access::kRecord, directory, name);
}

// Repeats the checks of OpenExistingFile without opening anything, and leaves lastFailedOpen
// alone. The seam is asked with kOpen, so a fault set for opening shows up here too.
bool CanOpenRecord(Dos& dos, const std::string& hostPath, int directory, const char* name) {
  if (hostPath.empty()) return false;
  if (name == nullptr) name = hostPath.c_str();
  struct stat st;
  if (::fstatat(directory, name, &st, 0) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & kWriteBits) == 0) return false;
  if (AskSeam(dos, IoCall::kOpen, hostPath) != 0) return false;
  // AT_EACCESS tests the effective user, as a real open does; without it faccessat would test the
  // real user.
  return ::faccessat(directory, name, R_OK | W_OK, AT_EACCESS) == 0;
}

// Returns 0 or an errno value. A link is judged and removed as itself, so the mode of its target
// plays no part.
int Delete(Dos& dos, const std::string& hostPath, int directory, const char* name) {
  if (hostPath.empty()) return ENOENT;
  if (name == nullptr) name = hostPath.c_str();
  struct stat st;
  if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // DOS does not delete a read-only file.
  if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0) return EACCES;
  for (;;) {
    if (int fault = AskSeam(dos, IoCall::kDelete, hostPath)) return fault;
    if (::unlinkat(directory, name, 0) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int RenameNoReplace(Dos& dos, const std::string& from, const std::string& to, int directory, const char* fromName,
                    const char* toName) {
  if (from.empty()) return ENOENT;
  if (to.empty()) return ENOENT;
  // Both names or neither: if one is missing, both sides fall back to their full paths, so a name
  // relative to directory is not mixed with a path.
  if (fromName == nullptr || toName == nullptr) {
    directory = AT_FDCWD;
    fromName = from.c_str();
    toName = to.c_str();
  }
  // The kernel refuses an existing target itself; the names are looked at
  // only to tell the failures apart, or where it cannot refuse.
  for (;;) {
    if (int fault = AskSeam(dos, IoCall::kRename, from)) return fault;
    if (::renameat2(directory, fromName, directory, toName, RENAME_NOREPLACE) == 0) return 0;
    if (errno == EINTR) continue;
    // These answers can mean that the flag is not supported. EINVAL has other causes as well; in
    // that case the plain renameat below meets the same error and returns it.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) break;
    // A missing source, or else a missing directory of the target's path.
    if (errno == ENOENT) return NameExists(from, directory, fromName) ? ENOTDIR : ENOENT;
    return errno;
  }
  // A file system without RENAME_NOREPLACE: the names are checked first.
  if (!NameExists(from, directory, fromName)) return ENOENT;
  if (NameExists(to, directory, toName)) return EEXIST;
  for (;;) {
    if (::renameat(directory, fromName, directory, toName) == 0) return 0;
    // The source was found just above, so ENOENT is taken to mean a missing directory in the
    // target's path.
    if (errno == ENOENT) return ENOTDIR;
    if (errno != EINTR) return errno;
  }
}

// Works on the text alone: "a/b" gives "a", "/x" gives "/", "x" gives ".". A trailing slash counts
// as the last separator, so "a/b/" gives "a/b".
std::string DirectoryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Syncing a file does not guarantee that its directory entry is on disk, so the directory gets its
// own fsync. The seam is given the directory's path, not hostPath.
int FlushDirectoryOf(Dos& dos, const std::string& hostPath) {
  const std::string directory = DirectoryOf(hostPath);
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int result = 0;
  for (;;) {
    // Failures leave the loop by break instead of returning, so the descriptor is closed on each
    // way out.
    if (int fault = AskSeam(dos, IoCall::kFlush, directory)) {
      result = fault;
      break;
    }
    if (::fsync(fd) == 0) break;
    // Some file systems cannot sync a directory; nothing more can be done.
    if (errno == EINVAL || errno == ENOTSUP) break;
    if (errno != EINTR) {
      result = errno;
      break;
    }
  }
  CloseDescriptor(fd);
  return result;
}

}  // namespace host

File::File(File&& other) noexcept : dos(other.dos), fd(other.fd), hostPath(std::move(other.hostPath)) {
  // Otherwise both objects would close the same descriptor.
  other.fd = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd >= 0) CloseDescriptor(fd);
    dos = other.dos;
    fd = other.fd;
    hostPath = std::move(other.hostPath);
    other.fd = -1;
  }
  return *this;
}

File::~File() {
  if (fd >= 0) CloseDescriptor(fd);
}

// ResolvePath; matched tells whether every component was found, last what
// was learnt of the last one. Directories are looked up on disk, so that
// their lstat is known; the last component may be answered by the listing
// of its directory when fromListing is set.
static std::string Resolve(const Dos& dos, std::string_view dosPath, bool fromListing, bool& matched,
                           EntryStat& last) {
  // Say C maps to /srv/c, which holds WC/Conf.dat. For C:\wc\conf.dat the result starts as /srv/c,
  // wc matches WC and conf.dat matches Conf.dat, giving /srv/c/WC/Conf.dat. If the file is
  // missing, the result ends in conf.dat as typed and matched becomes false.
  matched = true;
  last.known = false;
  std::string result;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char letter = static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]);
    const std::string* drive = FindDrive(dos, letter);
    if (drive == nullptr) {
      matched = false;
      return {};
    }
    result = *drive;
    rest.remove_prefix(2);
    // A bare "C:" returns the mapped directory as it stands, with no lookup on disk.
    if (rest.empty()) return result;
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    result = "/";
  }
  // The slash is put back at the end because CreateFile and CanCreateFile recognise a directory
  // name by it.
  const bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  // A reference, so clearing it in the loop also sets the caller's matched.
  bool& matching = matched;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(start, end - start);
    // May end up one past the size after the final component. The loop then stops, and
    // find_first_not_of accepts such a start and returns npos.
    start = end + 1;
    // Doubled separators, and the one after "C:", give empty components. Skipping them makes A\\B
    // the same as A\B.
    if (component.empty()) continue;
    std::string name(component);
    if (matching && component != "." && component != "..") {
      // Separators alone after the component do not count, so USERS is the last component of
      // "USERS\" too.
      const bool lastComponent = rest.find_first_not_of("\\/", start) == std::string_view::npos;
      // A copy, because MatchEntry resets last as its output while still reading parent. Earlier
      // components get an unknown parent, which forces their lstat and so supplies the inode
      // needed for the last one.
      const EntryStat parent = fromListing && lastComponent ? last : EntryStat{};
      std::string entry = MatchEntry(dos, result, component, parent, last);
      if (entry.empty()) {
        matching = false;  // the rest does not exist: kept as written
      } else {
        name = entry;
      }
    } else {
      last.known = false;  // "." and "..": the directory is another one
    }
    result = Join(result, name);
  }
  if (trailingSeparator && !result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string ResolvePath(const Dos& dos, std::string_view dosPath) {
  // A partly missing path is a normal result here, so matched is dropped; CreateFile needs such
  // paths.
  bool matched;
  EntryStat last;
  return Resolve(dos, dosPath, true, matched, last);
}

namespace host {

// The directory part of a DOS path up to its last separator, and the name
// after it; false when there is no such plain name.
static bool SplitName(std::string_view dosPath, std::string_view& directory, std::string_view& name) {
  const std::size_t separator = dosPath.find_last_of("\\/");
  if (separator == std::string_view::npos) return false;
  // The separator stays with the directory, so "\A" splits into "\" and "A" and still means the
  // root. "C:A" has no separator and is refused above.
  directory = dosPath.substr(0, separator + 1);
  name = dosPath.substr(separator + 1);
  return !name.empty() && name != "." && name != "..";
}

// True for a path that does not depend on the working directory: one
// from the root, or on a mapped drive (whose host directory goes to drive).
static bool RootOf(const Dos& dos, std::string_view dosPath, std::string& drive) {
  drive.clear();
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    const char letter = dosPath[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    const std::string* host = FindDrive(dos, static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter));
    if (host == nullptr) return false;
    drive = *host;
    return true;
  }
  return !dosPath.empty() && IsSeparator(dosPath[0]);
}

ResolvedPair ResolvePair(const Dos& dos, std::string_view first, std::string_view second) {
  ResolvedPair pair;
  std::string_view firstDirectory, firstName, secondDirectory, secondName;
  if (!SplitName(first, firstDirectory, firstName) || !SplitName(second, secondDirectory, secondName) ||
      firstDirectory != secondDirectory) {
    pair.first = ResolvePath(dos, first);
    pair.second = ResolvePath(dos, second);
    return pair;
  }
  // A directory found before is not looked up again, component by
  // component, while its listing is kept and its path still names it; the
  // files are then reached through the listing's descriptor.
  std::string drive;
  const bool rooted = RootOf(dos, firstDirectory, drive);
  bool matched = true;
  bool known = false;
  EntryStat parent, found;
  std::string directory;
  if (rooted && KnownDirectory(dos, firstDirectory, drive, directory, parent.st.st_dev, parent.st.st_ino)) {
    known = parent.known = true;
    // KnownDirectory supplies the device and inode; the type is filled in by hand because
    // MatchEntry and the test below check S_ISDIR. Nothing else in st is valid here.
    parent.st.st_mode = S_IFDIR;
  } else {
    directory = Resolve(dos, firstDirectory, false, matched, parent);
  }
  // An unmapped drive: the pair goes back without paths.
  if (directory.empty()) return pair;
  // Neither file can exist when a part of their directory is missing, so the names are joined as
  // typed without a search.
  if (!matched) {
    pair.first = Join(directory, firstName);
    pair.second = Join(directory, secondName);
    return pair;
  }
  const std::string firstEntry = MatchEntry(dos, directory, firstName, parent, found, known);
  const std::string secondEntry = MatchEntry(dos, directory, secondName, parent, found, true);
  pair.first = Join(directory, firstEntry.empty() ? firstName : std::string_view(firstEntry));
  pair.second = Join(directory, secondEntry.empty() ? secondName : std::string_view(secondEntry));
  pair.firstAbsent = firstEntry.empty();
  pair.secondAbsent = secondEntry.empty();
  if (parent.known && S_ISDIR(parent.st.st_mode)) {
    pair.directory = ListedDirectory(dos, parent.st.st_dev, parent.st.st_ino);
    // Names are filled in together with a usable descriptor, as they are relative to it. With a
    // negative one, first and second remain as the way to reach the files.
    if (pair.directory >= 0) {
      pair.firstName = firstEntry.empty() ? std::string(firstName) : firstEntry;
      pair.secondName = secondEntry.empty() ? std::string(secondName) : secondEntry;
      // Just for rooted paths: a relative one would mean another directory after a change of the
      // working directory.
      if (rooted && !known) RememberDirectory(dos, firstDirectory, drive, directory, parent.st.st_dev, parent.st.st_ino);
    }
  }
  return pair;
}

}  // namespace host

std::optional<File> OpenRecordFile(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kRecord);
}

std::optional<File> OpenForReading(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kRead);
}

std::optional<File> OpenForAppend(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kAppend);
}

std::optional<File> CreateFile(Dos& dos, std::string_view dosPath, std::string_view caseModel) {
  std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty() || hostPath.back() == '/') {
    errno = hostPath.empty() ? ENOENT : EISDIR;
    return Failed(dos, hostPath);
  }
  // Comes after resolving, so the name handed over already has the spelling found on disk, if
  // there is one.
  hostPath = NewNameLike(hostPath, caseModel);
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kCreate, hostPath)) {
      errno = fault;
      return Failed(dos, hostPath);
    }
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Failed(dos, hostPath);
      }
      // DOS refuses to rewrite a read-only file; a link is removed, not followed.
      if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0) {
        errno = EACCES;
        return Failed(dos, hostPath);
      }
      // ENOENT means the entry has gone in the meantime, which is what was wanted. An interrupted
      // unlink starts over with a new seam question and a new lstat.
      if (::unlink(hostPath.c_str()) != 0 && errno != ENOENT) {
        if (errno == EINTR) continue;
        return Failed(dos, hostPath);
      }
    }
    // O_EXCL makes the open fail if something takes the name after the unlink, instead of opening
    // it. As a new file is made, descriptors and hard links to the old one keep the old contents.
    // The umask is taken off 0666.
    int fd = ::open(hostPath.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return MakeFile(dos, fd, hostPath);
    if (errno != EINTR) return Failed(dos, hostPath);
  }
}

bool CanCreateFile(Dos& dos, std::string_view dosPath) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty() || hostPath.back() == '/') {
    errno = hostPath.empty() ? ENOENT : EISDIR;
    // The returned nullopt is dropped; the call is made to record the failure, so a refusal here
    // can be reported like one from CreateFile.
    Failed(dos, hostPath);
    return false;
  }
  if (int fault = host::AskSeam(dos, IoCall::kCreate, hostPath)) {
    errno = fault;
    Failed(dos, hostPath);
    return false;
  }
  // Adding an entry needs write and search permission on the directory; the file itself is not
  // examined.
  if (::faccessat(AT_FDCWD, host::DirectoryOf(hostPath).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    Failed(dos, hostPath);
    return false;
  }
  return true;
}

// The seam is asked once for the whole call, while the loop may make several system calls: size 10
// with an ioChunk of 4 reads 4, 4 and 2. Size 0 reads nothing but still needs an open File.
std::size_t Read(File& file, void* data, std::size_t size, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kRead, kReadError, where);
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(file.fd, bytes + done, Chunk(file, size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFor(file, kReadError, IoCall::kRead, where);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void ReadExact(File& file, void* data, std::size_t size, std::source_location where) {
  // The error value is 0 because the system reported no failure; the file just ended early.
  if (Read(file, data, size, where) != size) RaiseRunTimeError(kReadError, IoFailure{"read", 0, file.hostPath}, where);
}

void Write(File& file, const void* data, std::size_t size, std::source_location where) {
  const Piece piece{data, size};
  WritePieces(file, &piece, 1, where);
}

void WritePieces(File& file, const Piece* pieces, std::size_t count, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kWrite, kWriteError, where);
  // writev rejects more than IOV_MAX vectors in one call, so longer lists take several rounds.
  constexpr int kMostVectors = IOV_MAX;
  iovec vectors[kMostVectors];
  std::size_t first = 0;   // the first piece not wholly written
  std::size_t offset = 0;  // the bytes of it written already
  for (;;) {
    // Passes over finished and empty pieces. What follows therefore has at least one byte to send,
    // and a writev result of 0 really means no progress.
    while (first < count && offset == pieces[first].size) {
      ++first;
      offset = 0;
    }
    if (first == count) return;
    // As many pieces as one call takes, within the seam's limit of bytes.
    const std::size_t limit = Chunk(file, SIZE_MAX);
    std::size_t bytes = 0;
    int used = 0;
    for (std::size_t i = first; i < count && used < kMostVectors && bytes < limit; ++i) {
      const std::size_t skip = i == first ? offset : 0;
      const std::size_t size = std::min(pieces[i].size - skip, limit - bytes);
      if (size == 0) continue;
      vectors[used++] = {const_cast<char*>(static_cast<const char*>(pieces[i].data) + skip), size};
      bytes += size;
    }
    ssize_t n = ::writev(file.fd, vectors, used);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFor(file, kWriteError, IoCall::kWrite, where);
    }
    if (n == 0) RaiseRunTimeError(kWriteError, IoFailure{"write", ENOSPC, file.hostPath}, where);  // no progress
    // Moves first and offset on by what was written. With pieces of 3, 0 and 5 bytes and a limit
    // of 4, the first call sends 3 + 1: 4 - 3 leaves 1, the empty piece takes 0, and offset
    // becomes 1 in the third. The next call sends its other 4 bytes.
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t rest = pieces[first].size - offset;
      if (left < rest) {
        offset += left;
        break;
      }
      left -= rest;
      ++first;
      offset = 0;
    }
  }
}

void Seek(File& file, uint64_t position, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  // A position past the end is accepted and does not change the file's size by itself.
  if (::lseek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
}

uint64_t Position(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  off_t position = ::lseek(file.fd, 0, SEEK_CUR);
  if (position < 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
  return static_cast<uint64_t>(position);
}

uint64_t Size(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  struct stat st;
  // fstat leaves the file position alone, unlike seeking to the end. The seam knows this call as
  // kSeek.
  if (::fstat(file.fd, &st) != 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
  return static_cast<uint64_t>(st.st_size);
}

// Shortens the file or extends it with zeros, and does not move the file position. IoCall has no
// kind for it, so the seam sees kWrite.
void Truncate(File& file, uint64_t size, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kWrite, kWriteError, where);
  for (;;) {
    if (::ftruncate(file.fd, static_cast<off_t>(size)) == 0) return;
    if (errno != EINTR) RaiseRunTimeError(kWriteError, IoFailure{"truncate", errno, file.hostPath}, where);
  }
}

void Flush(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kFlush, kWriteError, where);
  for (;;) {
    if (::fsync(file.fd) == 0) return;
    // An interrupted fsync reported nothing yet; any real failure is final,
    // as the kernel may already have dropped the unwritten pages.
    if (errno != EINTR) RaiseFor(file, kWriteError, IoCall::kFlush, where);
  }
}

void Close(File& file, std::source_location where) {
  RequireOpen(file, where);
  int fault = file.dos != nullptr ? host::AskSeam(*file.dos, IoCall::kClose, file.hostPath) : 0;
  int fd = file.fd;
  // Cleared before anything can raise, so the destructor will not close the number again once it
  // may belong to another file. A fault from the seam is raised after the real close, so the
  // descriptor is not leaked.
  file.fd = -1;
  int result = ::close(fd);
  if (fault != 0 || (result != 0 && errno != EINTR))
    RaiseRunTimeError(kWriteError, IoFailure{"close", fault != 0 ? fault : errno, file.hostPath}, where);
}

bool DeleteFile(Dos& dos, std::string_view dosPath) {
  int error = host::Delete(dos, ResolvePath(dos, dosPath));
  // Passes the reason on to callers, who get just a bool; lastFailedOpen is not touched.
  if (error != 0) errno = error;
  return error == 0;
}

void RenameFile(Dos& dos, std::string_view from, std::string_view to, std::source_location where) {
  const std::string fromHost = ResolvePath(dos, from);
  // Resolving the target finds an existing file in another case as well: with b.dat on disk, B.DAT
  // resolves to it and the rename is refused.
  std::string toHost = ResolvePath(dos, to);
  if (fromHost.empty() || toHost.empty())
    RaiseRunTimeError(kPathNotFound, IoFailure{"rename", ENOENT, std::string(from) + " to " + std::string(to)}, where);
  toHost = NewNameLike(toHost, fromHost);
  if (int error = host::RenameNoReplace(dos, fromHost, toHost))
    RaiseRunTimeError(RunTimeCodeForErrno(error), IoFailure{"rename", error, fromHost + " to " + toHost}, where);
}

void FlushDirectory(Dos& dos, std::string_view dosPath, std::source_location where) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty()) RaiseRunTimeError(kPathNotFound, IoFailure{"flush the directory of", ENOENT, std::string(dosPath)}, where);
  if (int error = host::FlushDirectoryOf(dos, hostPath))
    RaiseRunTimeError(kWriteError, IoFailure{"flush the directory of", error, hostPath}, where);
}

bool FileExists(const Dos& dos, std::string_view dosPath) {
  if (dosPath.empty()) return false;
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty()) return false;
  struct stat st;
  // Follows links: a link to a plain file counts, a dangling one does not.
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static int64_t FreeBytes(const std::string& hostPath) {
  struct statvfs vfs;
  if (::statvfs(hostPath.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DiskFree(const Dos& dos, int drive) {
  if (dos.freeBytes) return *dos.freeBytes;
  // Drive 0 is the current drive, as in DOS: the current directory here.
  if (drive == 0) return FreeBytes(".");
  if (drive < 1 || drive > 26) return -1;
  // Drive 3 gives 'A' + 2, which is 'C'.
  const std::string* mapped = FindDrive(dos, static_cast<char>('A' + drive - 1));
  return mapped == nullptr ? -1 : FreeBytes(*mapped);
}

int64_t DiskFreeOfPath(const Dos& dos, std::string_view dosPath) {
  if (dos.freeBytes) return *dos.freeBytes;
  std::string hostPath = dosPath.empty() ? std::string(".") : ResolvePath(dos, dosPath);
  if (hostPath.empty()) return -1;
  // Measure at the deepest part of the path that exists.
  while (!host::NameExists(hostPath)) {
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    // The slashes are stripped first because DirectoryOf would otherwise remove just the slash. If
    // only /srv exists, /srv/x/y goes to /srv/x and then to /srv.
    std::string parent = host::DirectoryOf(hostPath);
    // "/" and "." are their own parents, so the climb ends there.
    if (parent == hostPath) break;
    hostPath = parent;
  }
  return FreeBytes(hostPath);
}

std::string ProgramDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the length it returned sets the end of the string.
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  std::string directory = host::DirectoryOf(path);
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string AbsoluteHostPath(std::string_view hostPath) {
  std::string path(hostPath);
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  // If the current directory cannot be read, the path comes back still relative.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string directory(buffer.data());
  while (path.starts_with("./")) path.erase(0, 2);
  // Avoids a double slash when the current directory is the root. The join is textual: "./a" in
  // /srv gives /srv/a, while ".." parts stay and nothing is looked up on disk.
  if (directory.back() != '/') directory += '/';
  return directory + path;
}

Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. This is the local
  // date of the clock; runDate is not consulted.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace dos
