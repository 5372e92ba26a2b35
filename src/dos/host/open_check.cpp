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
#include <cstddef>
#include <cstring>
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
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&usable)));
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

bool ListNamesAt(int directory, std::vector<char>& buffer, std::vector<const char*>& names) {
  // Where each name starts: the buffer moves as it grows.
  std::vector<std::size_t> starts;
  constexpr std::size_t kLeastRoom = 32 * 1024;
  std::size_t used = 0;
  buffer.resize(2 * kLeastRoom);
  for (;;) {
    if (buffer.size() - used < kLeastRoom) buffer.resize(buffer.size() * 2);
    const ssize_t got = ::getdents64(directory, buffer.data() + used, buffer.size() - used);
    if (got < 0) return false;
    if (got == 0) break;
    const std::size_t end = used + static_cast<std::size_t>(got);
    for (std::size_t at = used; at < end;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + at);
      const std::string_view name = item->d_name;
      if (name != "." && name != "..") starts.push_back(at + offsetof(dirent64, d_name));
      at += item->d_reclen;
    }
    used = end;
  }
  names.resize(starts.size());
  for (std::size_t index = 0; index < starts.size(); ++index) names[index] = buffer.data() + starts[index];
  return true;
}

StatusesAhead::StatusesAhead(int directory, const std::vector<const char*>& names)
    : directory_(directory),
      names_(names),
      statuses_(names.size()),
      states_(std::make_unique<std::atomic<uint8_t>[]>(names.size())) {
  // Each lstat is a lookup in the kernel's cache of names; they run side
  // by side. Below a few hundred names a thread costs more than it saves,
  // and past eight threads the lookups gained nothing more however many
  // processors were free. Two threads more than the processors this
  // process may run on: with one each, a thread that shared a processor
  // with another task held the caller up for milliseconds, on two and on
  // four processors.
  constexpr std::size_t kNamesPerThread = 256;
  constexpr std::size_t kMostThreads = 8;
  const std::size_t threads =
      std::min<std::size_t>({UsableProcessors() + 2, kMostThreads, names.size() / kNamesPerThread});
  if (threads <= 1) return;
  // The caller is one of them: it goes on with its own work and looks at
  // the names it asks for before a helper reaches them.
  const std::size_t workers = threads - 1;
  auto look = [this](std::stop_token stop, std::size_t begin, std::size_t end) {
    for (std::size_t index = begin; index < end && !stop.stop_requested(); ++index) LookUnlessTaken(index);
  };
  // The helpers start with every signal blocked, so that the program's
  // handlers run on this thread only; the mask is put back however this ends.
  struct MaskBack {
    sigset_t Before;
    ~MaskBack() { ::pthread_sigmask(SIG_SETMASK, &Before, nullptr); }
  } back;
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &back.Before);
  workers_.reserve(workers);
  const std::size_t share = (names.size() + workers - 1) / workers;
  for (std::size_t begin = 0; begin < names.size(); begin += share) {
    try {
      workers_.emplace_back(look, begin, std::min(names.size(), begin + share));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the rest are looked at as they are asked for
    }
  }
}

bool StatusesAhead::LookUnlessTaken(std::size_t index) {
  uint8_t state = kNotYet;
  if (!states_[index].compare_exchange_strong(state, kLooking, std::memory_order_relaxed)) return false;
  const bool there = StatListed(directory_, names_[index], statuses_[index]);
  states_[index].store(there ? kThere : kGone, std::memory_order_release);
  return true;
}

bool StatusesAhead::Get(std::size_t index, ListedStatus& status) {
  if (!LookUnlessTaken(index))
    while (states_[index].load(std::memory_order_acquire) == kLooking) std::this_thread::yield();
  if (states_[index].load(std::memory_order_acquire) != kThere) return false;
  status = statuses_[index];
  return true;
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
