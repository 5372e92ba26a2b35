/*
 * Moves, links, swaps and deletes files so that a cut run can be finished: the moves, links and
 * deletions look first at what the names hold now and pass over work already done. Locate gives a
 * directory descriptor and a last name, and the system call on them runs inside ThroughSeam, whose
 * errno RaiseFor turns into a run-time error. KeepLink has to come before SwapIn, which takes away
 * the old file's name. Where a keep directory is made or removed, the confinement is told to drop
 * its descriptor.
 */
#include "dos/run/keep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "dos/host_files.h"
#include "dos/run/confine.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

std::string FileNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void RaiseFor(int error, const char* operation, const std::string& hostPath, std::source_location where) {
  // A name already taken counts as access denied, whatever RunTimeCodeForErrno would say; the raw
  // errno still goes into the failure.
  RaiseRunTimeError(error == EEXIST ? kAccessDenied : RunTimeCodeForErrno(error), IoFailure{operation, error, hostPath},
                    where);
}

// Repeats a system call interrupted by a signal; asks the seam first.
template <typename Call>
int ThroughSeam(Dos& dos, IoCall kind, const std::string& hostPath, Call call) {
  // The seam is asked again on every round, also after EINTR. The call must return 0 for success
  // and otherwise leave its reason in errno.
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
  // Any failure, not just a missing name, gives the default Identity with Exists false.
  if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return identity;
  identity.Exists = true;
  identity.Device = st.st_dev;
  identity.Inode = st.st_ino;
  identity.Size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds make one number: 2 s and 5 ns give 2000000005. The cast comes first so
  // that the product is 64 bits wide.
  identity.Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.Regular = S_ISREG(st.st_mode);
  identity.Directory = S_ISDIR(st.st_mode);
  return identity;
}

}  // namespace

bool IsRecordedFile(const Identity& now, const Identity& recorded) {
  // The inode alone would not do: a file edited in place keeps it, and a new file can be given the
  // number of a deleted one. Size and time help to tell these apart.
  return now.Exists && !now.Directory && now.Regular == recorded.Regular && now.Device == recorded.Device &&
         now.Inode == recorded.Inode && now.Size == recorded.Size && now.Modified == recorded.Modified;
}

Identity IdentityIn(int directory, const char* name) { return IdentityAt(directory, name); }

Identity IdentityOf(const std::string& hostPath) {
  return hostPath.empty() ? Identity{} : IdentityAt(AT_FDCWD, hostPath.c_str());
}

std::string KeepDirectoryOf(const std::string& hostPath) {
  const std::string directory = host::DirectoryOf(hostPath);
  // The root is emptied first so that "/NAME" gives "/DORVANE.UND" and not a path with two
  // slashes.
  return (directory == "/" ? std::string() : directory) + "/" + kKeepDirectoryName;
}

std::string KeptPathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/" + FileNameOf(hostPath); }

std::string ReplacementPathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/DORVANE.NEW"; }

std::string PreImagePathOf(const std::string& hostPath) { return KeepDirectoryOf(hostPath) + "/DORVANE.PRE"; }

bool AlreadyReplaced(const Dos& dos, std::string_view dosPath) {
  if (dos.Run == nullptr) return false;
  const std::string hostPath = ResolvePath(dos, dosPath);
  auto original = dos.Run->Originals.find(hostPath);
  if (original == dos.Run->Originals.end() || !original->second.Exists) return false;
  // Only inode and device are compared below: a file changed in place is still the original, while
  // one swapped into the name is not.
  const Identity now = IdentityOf(hostPath);
  // A name with no file at all is not replaced: the step's own open tells.
  return now.Exists && (now.Inode != original->second.Inode || now.Device != original->second.Device);
}

bool ReplacedByCutRun(Dos& dos, std::string_view name, std::string_view temporary) {
  if (!AlreadyReplaced(dos, name)) return false;
  // The result is ignored, as the cut run may have left no temporary file.
  RemoveFile(dos, ResolvePath(dos, temporary));
  return true;
}

void MakeDirectory(Dos& dos, const std::string& hostDirectory, std::source_location where) {
  const host::Beneath at = host::Locate(dos, hostDirectory);
  struct stat st;
  if (::fstatat(at.Directory, at.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The lookup does not follow links, so a link to a directory is refused here too.
    if (!S_ISDIR(st.st_mode)) RaiseRunTimeError(kAccessDenied, IoFailure{"mkdir", ENOTDIR, hostDirectory}, where);
    return;
  }
  // The permission bits of the directory it stands in, and as root its
  // owner: the board's own account can still change and remove it.
  mode_t mode = 0777;
  const bool parentSeen = at.Directory == AT_FDCWD ? ::stat(host::DirectoryOf(hostDirectory).c_str(), &st) == 0
                                                   : ::fstat(at.Directory, &st) == 0;
  // st now describes the parent. With a parent of 0775 and a umask of 022, mkdirat makes 0755, and
  // the fchmod below brings back 0775.
  if (parentSeen) mode = st.st_mode & 0777;
  const int error =
      ThroughSeam(dos, IoCall::kCreate, hostDirectory, [&] { return ::mkdirat(at.Directory, at.Name.c_str(), mode); });
  // EEXIST means that the name appeared after the lookup above; it is accepted, and its owner and
  // mode are left as they are.
  if (error != 0 && error != EEXIST) RaiseFor(error, "mkdir", hostDirectory, where);
  if (error == 0) {
    const int made = ::openat(at.Directory, at.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
      host::OwnLikeDirectory(made, at.Directory, hostDirectory);
      // Past the umask; where it fails, the mode mkdir gave stands.
      ::fchmod(made, mode);
      ::close(made);
    }
  }
  // A descriptor held for an earlier directory of this name would lead to the wrong one, so the
  // next Locate has to open it anew.
  host::ForgetKeepDirectory(dos, hostDirectory);
}

bool KeepLink(Dos& dos, const std::string& hostPath, std::source_location where) {
  const std::string kept = KeptPathOf(hostPath);
  // Only a plain file is kept: the step refuses anything else in its place.
  const host::Beneath file = host::Locate(dos, hostPath);
  struct stat st;
  // True here means that there is nothing to keep; false is reserved for a file system without
  // hard links.
  if (::fstatat(file.Directory, file.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return true;
  MakeDirectory(dos, KeepDirectoryOf(hostPath), where);
  // Located only after MakeDirectory, so that the name is looked up in the keep directory that now
  // exists.
  const host::Beneath keep = host::Locate(dos, kept);
  const Identity there = IdentityAt(keep.Directory, keep.Name.c_str());
  // The link is there from an earlier call, so a repeated run changes nothing.
  if (there.Exists && there.Inode == st.st_ino && there.Device == st.st_dev) return true;
  // linkat never replaces an existing name, so another file's entry has to go first.
  if (there.Exists) RemoveFile(dos, kept, where);
  if (int error = ThroughSeam(dos, IoCall::kLink, hostPath, [&] {
        return ::linkat(file.Directory, file.Name.c_str(), keep.Directory, keep.Name.c_str(), 0);
      })) {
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
  // The prefix ends in a slash, so "/b/" does not match "/bx/A", and "/b/" itself has no name to
  // give. The result points into hostPath and is valid only as long as that string is.
  if (fd_ < 0 || hostPath.size() <= prefix_.size() || hostPath.compare(0, prefix_.size(), prefix_) != 0) return nullptr;
  return hostPath.c_str() + prefix_.size();
}

MoveResult MoveFile(Dos& dos, const std::string& from, const std::string& to, uint64_t inode, MoveCheck check,
                    const HeldDirectory* directory, std::source_location where) {
  const char* fromName = directory != nullptr ? directory->NameOf(from) : nullptr;
  const char* toName = directory != nullptr ? directory->NameOf(to) : nullptr;
  // The descriptor serves only when both names lie under it; otherwise both are taken as whole
  // paths.
  const int at = fromName != nullptr && toName != nullptr ? directory->Fd() : AT_FDCWD;
  if (at == AT_FDCWD) fromName = toName = nullptr;
  auto rename = [&] { return host::RenameNoReplace(dos, from, to, at, fromName, toName); };
  int error = -1;  // not tried yet
  if (check == MoveCheck::kTrustPlan) {
    error = rename();
    if (error == 0) return MoveResult::kMoved;
  }
  const Identity source = at == AT_FDCWD ? IdentityOf(from) : IdentityAt(at, fromName);
  const Identity target = at == AT_FDCWD ? IdentityOf(to) : IdentityAt(at, toName);
  // Say the inode is 7. If both names hold 7, the source is removed; if only the target does,
  // nothing is left to do; if only the source does, it is renamed; if neither does, the file is
  // missing.
  if (target.Exists && target.Inode == inode) {
    // A second name of the file at the source: what a power loss between
    // the flushes of two directories can leave.
    if (source.Exists && source.Inode == inode) RemoveFile(dos, from, where);
    return MoveResult::kAlreadyThere;
  }
  if (!source.Exists || source.Inode != inode) return MoveResult::kMissing;
  // Still -1 only under kByInode. A rename that failed under kTrustPlan is not tried again, and
  // its error is raised below.
  if (error < 0) error = rename();
  if (error != 0) RaiseFor(error, "rename", from + " to " + to, where);
  return MoveResult::kMoved;
}

void SwapIn(Dos& dos, const std::string& nameHost, const std::string& replacementHost, std::source_location where) {
  {
    std::optional<File> old = host::OpenRecord(dos, nameHost);
    std::optional<File> fresh = host::OpenRecord(dos, replacementHost);
    if (!old || !fresh)
      RaiseRunTimeError(kAccessDenied, IoFailure{"open", errno, old ? replacementHost : nameHost}, where);
    struct stat st;
    if (::fstat(old->Fd, &st) != 0) RaiseRunTimeError(kReadError, IoFailure{"stat", errno, nameHost}, where);
    // EPERM is let pass because an ordinary account may not give files away; the new file then
    // keeps its own owner.
    if (::fchown(fresh->Fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
      RaiseRunTimeError(kWriteError, IoFailure{"chown", errno, replacementHost}, where);
    // Set after fchown, since a change of owner can clear the set-id bits that 07777 carries over.
    if (::fchmod(fresh->Fd, st.st_mode & 07777) != 0)
      RaiseRunTimeError(kWriteError, IoFailure{"chmod", errno, replacementHost}, where);
    // The contents must reach the disk before the name does, or a power loss could leave the name
    // on a file not fully written.
    if (dos.Durable) Flush(*fresh, where);
    Close(*fresh, where);
    Close(*old, where);
  }
  const host::Beneath fresh = host::Locate(dos, replacementHost);
  const host::Beneath name = host::Locate(dos, nameHost);
  const int exchanged = ThroughSeam(dos, IoCall::kRename, replacementHost, [&] {
    return ::renameat2(fresh.Directory, fresh.Name.c_str(), name.Directory, name.Name.c_str(), RENAME_EXCHANGE);
  });
  if (exchanged == 0) {
    // After the exchange this name holds the old file, so what is removed here is the original's
    // name.
    RemoveFile(dos, replacementHost, where);
  } else if (exchanged == EINVAL || exchanged == ENOSYS || exchanged == ENOTSUP) {
    // No exchange here: a rename over the name, which is just as atomic.
    if (int error = ThroughSeam(dos, IoCall::kRename, replacementHost, [&] {
          return ::renameat(fresh.Directory, fresh.Name.c_str(), name.Directory, name.Name.c_str());
        }))
      RaiseFor(error, "rename", replacementHost + " to " + nameHost, where);
  } else {
    RaiseFor(exchanged, "rename", replacementHost + " to " + nameHost, where);
  }
  // The swap itself lasts through a power loss only once the directory is flushed.
  if (dos.Durable) FlushHostDirectory(dos, host::DirectoryOf(nameHost), where);
}

void RenameOver(Dos& dos, const std::string& from, const std::string& to, std::source_location where) {
  const host::Beneath source = host::Locate(dos, from);
  const host::Beneath target = host::Locate(dos, to);
  if (int error = ThroughSeam(dos, IoCall::kRename, from, [&] {
        return ::renameat(source.Directory, source.Name.c_str(), target.Directory, target.Name.c_str());
      }))
    RaiseFor(error, "rename", from + " to " + to, where);
}

bool RemoveFile(Dos& dos, const std::string& hostPath, std::source_location where) {
  const host::Beneath at = host::Locate(dos, hostPath);
  struct stat st;
  if (::fstatat(at.Directory, at.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // The name was there a moment ago: any failure now is one to report.
  if (int error =
          ThroughSeam(dos, IoCall::kDelete, hostPath, [&] { return ::unlinkat(at.Directory, at.Name.c_str(), 0); }))
    RaiseFor(error, "delete", hostPath, where);
  return true;
}

bool RemoveFileHolding(Dos& dos, const std::string& hostPath, uint64_t inode, std::source_location where) {
  const host::Beneath at = host::Locate(dos, hostPath);
  const Identity now = IdentityAt(at.Directory, at.Name.c_str());
  // When a deletion is replayed, the name may hold a newer file: with 7 asked for and 9 found,
  // nothing is deleted.
  if (!now.Exists || now.Inode != inode || !now.Regular) return false;
  if (int error =
          ThroughSeam(dos, IoCall::kDelete, hostPath, [&] { return ::unlinkat(at.Directory, at.Name.c_str(), 0); }))
    RaiseFor(error, "delete", hostPath, where);
  return true;
}

bool RemoveKeptEntries(Dos& dos, const std::string& hostDirectory, const std::vector<std::string>& names,
                       std::source_location where) {
  const host::Beneath keep = host::Locate(dos, hostDirectory);
  struct stat st;
  if (::fstatat(keep.Directory, keep.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  for (const std::string& name : names) {
    const std::string path = hostDirectory + "/" + name;
    const host::Beneath at = host::Locate(dos, path);
    // Only a plain file (or a link, which is removed, never followed): a
    // directory put in its place is not Dorvane's and stays.
    if (::fstatat(at.Directory, at.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    RemoveFile(dos, path, where);
  }
  // The system removes only an empty directory, so its answer also tells whether other entries
  // remain.
  const int error = ThroughSeam(dos, IoCall::kDelete, hostDirectory,
                                [&] { return ::unlinkat(keep.Directory, keep.Name.c_str(), AT_REMOVEDIR); });
  // Done before the returns below, whatever the outcome, so that no descriptor of a removed
  // directory stays in use.
  host::ForgetKeepDirectory(dos, hostDirectory);
  // Entries Dorvane did not put there keep the directory.
  if (error == ENOTEMPTY || error == EEXIST) return false;
  // A directory that vanished in the meantime counts as removed.
  if (error != 0 && error != ENOENT) RaiseFor(error, "rmdir", hostDirectory, where);
  return true;
}

void FlushHostDirectory(Dos& dos, const std::string& hostDirectory, std::source_location where) {
  // The added "/." makes hostDirectory the directory part of the path: "/b" becomes "/b/.".
  if (int error = host::FlushDirectoryOf(dos, hostDirectory + "/."))
    RaiseRunTimeError(kWriteError, IoFailure{"fsync", error, hostDirectory}, where);
}

}  // namespace dos
