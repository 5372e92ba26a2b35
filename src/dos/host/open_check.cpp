#include "dos/host/open_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "dos/host_files.h"

namespace dos {

namespace {

// File systems that keep permissions on the local disk, with no server or
// daemon of their own to ask. F2FS's number is not in every kernel's
// headers.
constexpr long kF2fsMagic = 0xF2F52010;
bool LocalFileSystem(long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case kF2fsMagic: return true;
    default: return false;
  }
}

// The processors this process may run on; a thread past them only waits
// for one of them.
std::size_t UsableProcessors() {
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&usable)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::optional<std::vector<std::string>> ListNames(const std::string& hostDirectory) {
  std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(hostDirectory.c_str()), ::closedir);
  if (stream == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(stream.get())) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

bool StatListed(int directory, const char* name, ListedStatus& status) {
  struct statx found;
  if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID, &found) != 0)
    return false;
  status.Inode = found.stx_ino;
  status.Mode = found.stx_mode;
  status.Owner = found.stx_uid;
  status.MayBeImmutable =
      (found.stx_attributes_mask & STATX_ATTR_IMMUTABLE) == 0 || (found.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
  return true;
}

std::vector<std::optional<ListedStatus>> StatListedMany(int directory, const std::vector<const char*>& names) {
  std::vector<std::optional<ListedStatus>> statuses(names.size());
  auto look = [&](std::size_t begin, std::size_t end) {
    for (std::size_t index = begin; index < end; ++index) {
      ListedStatus status;
      if (StatListed(directory, names[index], status)) statuses[index] = status;
    }
  };
  // Each lstat is a lookup in the kernel's cache of names; they run side
  // by side. Below a few hundred names a thread costs more than it saves,
  // and past eight they gained nothing more on a 15-core machine.
  constexpr std::size_t kNamesPerThread = 256;
  constexpr std::size_t kMostThreads = 8;
  const std::size_t threads = std::min<std::size_t>(
      {UsableProcessors(), kMostThreads, names.size() / kNamesPerThread});
  if (threads <= 1) {
    look(0, names.size());
  } else {
    // The helpers start with every signal blocked, so that the program's
    // handlers run on this thread only.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    std::vector<std::jthread> workers;
    const std::size_t share = (names.size() + threads - 1) / threads;
    for (std::size_t begin = share; begin < names.size(); begin += share) {
      const std::size_t end = std::min(names.size(), begin + share);
      try {
        workers.emplace_back(look, begin, end);
      } catch (const std::system_error&) {
        look(begin, end);  // no thread to be had: done here
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    look(0, std::min(names.size(), share));
  }
  return statuses;
}

std::optional<uid_t> OwnerBitsDecide(int directory) {
  struct statfs system;
  if (::fstatfs(directory, &system) != 0) return std::nullopt;
  if (!LocalFileSystem(static_cast<long>(system.f_type)) || (system.f_flags & ST_RDONLY) != 0) return std::nullopt;
  return ::geteuid();
}

bool CanOpenListedRecord(Dos& dos, const std::string& hostPath, int directory, const char* name,
                         const ListedStatus& listed, std::optional<uid_t> ownerBitsDecide) {
  if (S_ISLNK(listed.Mode)) return host::CanOpenRecord(dos, hostPath, directory, name);
  if (!S_ISREG(listed.Mode) || host::IsReadOnlyMode(listed.Mode)) return false;
  if (host::AskSeam(dos, IoCall::kOpen, hostPath) != 0) return false;
  if (ownerBitsDecide && !listed.MayBeImmutable && listed.Owner == *ownerBitsDecide &&
      (listed.Mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR))
    return true;
  return ::faccessat(directory, name, R_OK | W_OK, AT_EACCESS) == 0;
}

}  // namespace dos
