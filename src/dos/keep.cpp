#include "dos/keep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "dos/host_files.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

std::string FileNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void RaiseFor(int error, const char* operation, const std::string& hostPath, std::source_location where) {
  RaiseRunTimeError(error == EEXIST ? kAccessDenied : RunTimeCodeForErrno(error), IoFailure{operation, error, hostPath},
                    where);
}

// Repeats a system call interrupted by a signal; asks the seam first.
template <typename Call>
int ThroughSeam(Dos& dos, IoCall kind, const std::string& hostPath, Call call) {
  for (;;) {
    if (int fault = host::AskSeam(dos, kind, hostPath)) return fault;
    if (call() == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// lstat of a name in a directory (AT_FDCWD: a path); exists is false when
// there is none.
Identity IdentityAt(int directory, const char* name) {
  Identity identity;
  struct stat st;
  if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return identity;
}

}  // namespace

Identity IdentityOf(const std::string& hostPath) {
  return hostPath.empty() ? Identity{} : IdentityAt(AT_FDCWD, hostPath.c_str());
}

std::string KeepDirectoryOf(const std::string& hostPath) {
  const std::string directory = host::DirectoryOf(hostPath);
  return (directory == "/" ? std::string() : directory) + "/" + kKeepDirectoryName;
}

std::string KeptPathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/" + FileNameOf(hostPath); }

std::string ReplacementPathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/DORVANE.NEW"; }

std::string PreImagePathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/DORVANE.PRE"; }

bool AlreadyReplaced(const Dos& dos, std::string_view dosPath) {
  if (dos.run == nullptr) return false;
  const std::string hostPath = ResolvePath(dos, dosPath);
  auto original = dos.run->originals.find(hostPath);
  if (original == dos.run->originals.end() || !original->second.exists) return false;
  const Identity now = IdentityOf(hostPath);
  // A name with no file at all is not replaced: the step's own open tells.
  return now.exists && (now.inode != original->second.inode || now.device != original->second.device);
}

bool ReplacedByCutRun(Dos& dos, std::string_view name, std::string_view temporary) {
  if (!AlreadyReplaced(dos, name)) return false;
  RemoveFile(dos, ResolvePath(dos, temporary));
  return true;
}

void MakeDirectory(Dos& dos, const std::string& hostDirectory, std::source_location where) {
  struct stat st;
  if (::lstat(hostDirectory.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) RaiseRunTimeError(kAccessDenied, IoFailure{"mkdir", ENOTDIR, hostDirectory}, where);
    return;
  }
  const int error = ThroughSeam(dos, IoCall::kCreate, hostDirectory,
                                [&] { return ::mkdir(hostDirectory.c_str(), 0777); });
  if (error != 0 && error != EEXIST) RaiseFor(error, "mkdir", hostDirectory, where);
}

bool KeepLink(Dos& dos, const std::string& hostPath, std::source_location where) {
  const std::string kept = KeptPathOf(hostPath);
  // Only a plain file is kept: the step refuses anything else in its place.
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const Identity file = IdentityOf(hostPath);
  const Identity there = IdentityOf(kept);
  if (there.exists && there.inode == file.inode && there.device == file.device) return true;
  MakeDirectory(dos, KeepDirectoryOf(hostPath), where);
  if (there.exists) RemoveFile(dos, kept, where);
  if (int error = ThroughSeam(dos, IoCall::kLink, hostPath, [&] { return ::link(hostPath.c_str(), kept.c_str()); })) {
    if (host::IsNoHardLinks(error)) return false;
    RaiseFor(error, "link", hostPath + " to " + kept, where);
  }
  return true;
}

HeldDirectory::HeldDirectory(const std::string& hostDirectory)
    : prefix_(hostDirectory == "/" ? hostDirectory : hostDirectory + "/"),
      fd_(::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

HeldDirectory::~HeldDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

const char* HeldDirectory::NameOf(const std::string& hostPath) const {
  if (fd_ < 0 || hostPath.size() <= prefix_.size() || hostPath.compare(0, prefix_.size(), prefix_) != 0)
    return nullptr;
  return hostPath.c_str() + prefix_.size();
}

MoveResult MoveFile(Dos& dos, const std::string& from, const std::string& to, uint64_t inode, MoveCheck check,
                    const HeldDirectory* directory, std::source_location where) {
  const char* fromName = directory != nullptr ? directory->NameOf(from) : nullptr;
  const char* toName = directory != nullptr ? directory->NameOf(to) : nullptr;
  const int at = fromName != nullptr && toName != nullptr ? directory->fd() : AT_FDCWD;
  if (at == AT_FDCWD) fromName = toName = nullptr;
  auto rename = [&] { return host::RenameNoReplace(dos, from, to, at, fromName, toName); };
  int error = -1;  // not tried yet
  if (check == MoveCheck::kTrustPlan) {
    error = rename();
    if (error == 0) return MoveResult::kMoved;
  }
  const Identity source = at == AT_FDCWD ? IdentityOf(from) : IdentityAt(at, fromName);
  const Identity target = at == AT_FDCWD ? IdentityOf(to) : IdentityAt(at, toName);
  if (target.exists && target.inode == inode) {
    // A second name of the file at the source: what a power loss between
    // the flushes of two directories can leave.
    if (source.exists && source.inode == inode) RemoveFile(dos, from, where);
    return MoveResult::kAlreadyThere;
  }
  if (!source.exists || source.inode != inode) return MoveResult::kMissing;
  if (error < 0) error = rename();
  if (error != 0) RaiseFor(error, "rename", from + " to " + to, where);
  return MoveResult::kMoved;
}

void SwapIn(Dos& dos, const std::string& nameHost, const std::string& replacementHost, std::source_location where) {
  {
    std::optional<File> old = host::OpenRecord(dos, nameHost);
    std::optional<File> fresh = host::OpenRecord(dos, replacementHost);
    if (!old || !fresh) RaiseRunTimeError(kAccessDenied, IoFailure{"open", errno, old ? replacementHost : nameHost}, where);
    struct stat st;
    if (::fstat(old->fd, &st) != 0) RaiseRunTimeError(kReadError, IoFailure{"stat", errno, nameHost}, where);
    if (::fchown(fresh->fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
      RaiseRunTimeError(kWriteError, IoFailure{"chown", errno, replacementHost}, where);
    if (::fchmod(fresh->fd, st.st_mode & 07777) != 0)
      RaiseRunTimeError(kWriteError, IoFailure{"chmod", errno, replacementHost}, where);
    if (dos.durable) Flush(*fresh, where);
    Close(*fresh, where);
    Close(*old, where);
  }
  const int exchanged = ThroughSeam(dos, IoCall::kRename, replacementHost, [&] {
    return ::renameat2(AT_FDCWD, replacementHost.c_str(), AT_FDCWD, nameHost.c_str(), RENAME_EXCHANGE);
  });
  if (exchanged == 0) {
    RemoveFile(dos, replacementHost, where);
  } else if (exchanged == EINVAL || exchanged == ENOSYS || exchanged == ENOTSUP) {
    // No exchange here: a rename over the name, which is just as atomic.
    if (int error = ThroughSeam(dos, IoCall::kRename, replacementHost,
                                [&] { return ::rename(replacementHost.c_str(), nameHost.c_str()); }))
      RaiseFor(error, "rename", replacementHost + " to " + nameHost, where);
  } else {
    RaiseFor(exchanged, "rename", replacementHost + " to " + nameHost, where);
  }
  if (dos.durable) FlushHostDirectory(dos, host::DirectoryOf(nameHost), where);
}

void RenameOver(Dos& dos, const std::string& from, const std::string& to, std::source_location where) {
  if (int error = ThroughSeam(dos, IoCall::kRename, from, [&] { return ::rename(from.c_str(), to.c_str()); }))
    RaiseFor(error, "rename", from + " to " + to, where);
}

bool RemoveFile(Dos& dos, const std::string& hostPath, std::source_location where) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0) return false;
  // The name was there a moment ago: any failure now is one to report.
  if (int error = ThroughSeam(dos, IoCall::kDelete, hostPath, [&] { return ::unlink(hostPath.c_str()); }))
    RaiseFor(error, "delete", hostPath, where);
  return true;
}

void RemoveKeepDirectory(Dos& dos, const std::string& hostDirectory, std::source_location where) {
  std::vector<std::string> names;
  {
    DIR* dir = ::opendir(hostDirectory.c_str());
    if (dir == nullptr) {
      if (errno == ENOENT) return;
      RaiseRunTimeError(kReadError, IoFailure{"opendir", errno, hostDirectory}, where);
    }
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string path = hostDirectory + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      RemoveKeepDirectory(dos, path, where);
    else
      RemoveFile(dos, path, where);
  }
  if (int error = ThroughSeam(dos, IoCall::kDelete, hostDirectory, [&] { return ::rmdir(hostDirectory.c_str()); }))
    if (error != ENOENT) RaiseFor(error, "rmdir", hostDirectory, where);
}

void FlushHostDirectory(Dos& dos, const std::string& hostDirectory, std::source_location where) {
  if (int error = host::FlushDirectoryOf(dos, hostDirectory + "/."))
    RaiseRunTimeError(kWriteError, IoFailure{"fsync", error, hostDirectory}, where);
}

}  // namespace dos
