// Finding a name in a directory without regard to case. A board directory
// holds thousands of message-base files and the updaters ask for names in
// other cases (and for names that are absent) once per file, so listings are
// kept and updated from inotify events, which the kernel queues within each
// change: a listing is never stale, whoever changed the directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "dos/host_files.h"

namespace dos {

struct NameCache {
  // Names of one directory by their folded form.
  using Listing = std::map<std::string, std::set<std::string>>;

  int events = -1;  // the inotify descriptor; -1 when the system gave none
  bool triedEvents = false;
  std::map<int, Listing> listings;  // by watch descriptor
  // The watch of a listed directory by its device and inode, and back.
  std::map<std::pair<dev_t, ino_t>, int> watchOfInode;
  std::map<int, std::pair<dev_t, ino_t>> inodeOfWatch;
  // A descriptor of each such directory, by watch.
  std::map<int, int> descriptorOfWatch;
  // Where a DOS directory was found: the drive's host directory then, the
  // host directory and its inode.
  struct Found {
    std::string drive;
    std::string host;
    std::pair<dev_t, ino_t> inode;
  };
  std::map<std::string, Found, std::less<>> foundDirectories;

  NameCache() = default;
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;
  ~NameCache() {
    for (const auto& [watch, fd] : descriptorOfWatch) ::close(fd);
    if (events >= 0) ::close(events);
  }
};

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

// Names are folded on ASCII letters only: host names are UTF-8, where a code
// page 437 folding of single bytes would join unrelated names.
std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void ReadListing(const std::string& directory, NameCache::Listing& listing) {
  listing.clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    listing[Fold(name)].insert(std::string(name));
  }
  ::closedir(dir);
}

void Forget(NameCache& cache) {
  for (const auto& [watch, listing] : cache.listings) ::inotify_rm_watch(cache.events, watch);
  for (const auto& [watch, fd] : cache.descriptorOfWatch) ::close(fd);
  cache.listings.clear();
  cache.watchOfInode.clear();
  cache.inodeOfWatch.clear();
  cache.descriptorOfWatch.clear();
  cache.foundDirectories.clear();
}

void ForgetInode(NameCache& cache, int watch) {
  auto fd = cache.descriptorOfWatch.find(watch);
  if (fd != cache.descriptorOfWatch.end()) {
    ::close(fd->second);
    cache.descriptorOfWatch.erase(fd);
  }
  auto inode = cache.inodeOfWatch.find(watch);
  if (inode == cache.inodeOfWatch.end()) return;
  // A later directory may get the same inode number: forget where this one was.
  std::erase_if(cache.foundDirectories, [&](const auto& entry) { return entry.second.inode == inode->second; });
  cache.watchOfInode.erase(inode->second);
  cache.inodeOfWatch.erase(inode);
}

// Applies every change the kernel has queued since the last call.
constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;

// Names that a move landed on while they were listed: an exchange of two
// names (or a rename over a name) is reported as moves that would drop a
// name that is still there, so each is looked at again once every queued
// change is applied.
void Recheck(NameCache& cache, const std::vector<std::pair<int, std::string>>& names) {
  for (const auto& [watch, name] : names) {
    auto listing = cache.listings.find(watch);
    if (listing == cache.listings.end()) continue;
    auto fd = cache.descriptorOfWatch.find(watch);
    if (fd == cache.descriptorOfWatch.end()) {
      // Nothing to look with: the listing is read again when next asked for.
      ::inotify_rm_watch(cache.events, watch);
      cache.listings.erase(listing);
      ForgetInode(cache, watch);
      continue;
    }
    struct stat st;
    if (::fstatat(fd->second, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      listing->second[Fold(name)].insert(name);
    } else {
      auto spellings = listing->second.find(Fold(name));
      if (spellings != listing->second.end()) {
        spellings->second.erase(name);
        if (spellings->second.empty()) listing->second.erase(spellings);
      }
    }
  }
}

void TakeEvents(NameCache& cache) {
  alignas(inotify_event) char buffer[16 * 1024];
  std::vector<std::pair<int, std::string>> recheck;
  for (;;) {
    ssize_t n = ::read(cache.events, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t offset = 0; offset < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        Forget(cache);  // changes were lost: read every directory again
        recheck.clear();
        continue;
      }
      auto found = cache.listings.find(event->wd);
      if (found == cache.listings.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(cache.events, event->wd);
        cache.listings.erase(found);
        ForgetInode(cache, event->wd);
        continue;
      }
      if (event->len == 0) continue;
      std::string name(event->name);
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        if (!found->second[Fold(name)].insert(name).second && (event->mask & IN_MOVED_TO))
          recheck.emplace_back(event->wd, name);
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        auto spellings = found->second.find(Fold(name));
        if (spellings != found->second.end()) {
          spellings->second.erase(name);
          if (spellings->second.empty()) found->second.erase(spellings);
        }
      }
    }
    // Room was left for one more event of any size: the queue is empty.
    if (static_cast<std::size_t>(n) + kLargestEvent <= sizeof buffer) break;
  }
  if (!recheck.empty()) Recheck(cache, recheck);
}

std::string FirstSpelling(const NameCache::Listing& listing, std::string_view name) {
  auto spellings = listing.find(Fold(name));
  if (spellings == listing.end() || spellings->second.empty()) return {};
  return *spellings->second.begin();
}

// The directory's device and inode, when the path names a directory.
bool DirectoryInode(const std::string& directory, std::pair<dev_t, ino_t>& inode) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  inode = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

namespace host {

std::string FindSpelling(const Dos& dos, const std::string& directory, std::string_view name) {
  if (!dos.names) dos.names = std::make_shared<NameCache>();
  NameCache& cache = *dos.names;
  if (!cache.triedEvents) {
    cache.triedEvents = true;
    cache.events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  int watch = cache.events >= 0 ? ::inotify_add_watch(cache.events, directory.c_str(), kWatchedChanges) : -1;
  if (watch < 0) {
    // No events for this directory (none at all, or the watch limit): read it now.
    NameCache::Listing listing;
    ReadListing(directory, listing);
    return FirstSpelling(listing, name);
  }
  TakeEvents(cache);
  auto found = cache.listings.find(watch);
  if (found == cache.listings.end()) {
    // Read after the watch is in place, so no change can fall between.
    std::pair<dev_t, ino_t> before, after;
    const bool known = DirectoryInode(directory, before);
    found = cache.listings.emplace(watch, NameCache::Listing{}).first;
    ReadListing(directory, found->second);
    // Found again by its inode only when the path named it throughout.
    if (known && DirectoryInode(directory, after) && before == after && !cache.watchOfInode.count(before)) {
      ForgetInode(cache, watch);
      cache.watchOfInode[before] = watch;
      cache.inodeOfWatch[watch] = before;
      // Kept only when it is the same directory as the listing's.
      const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0 && std::make_pair(st.st_dev, st.st_ino) == before) {
        cache.descriptorOfWatch[watch] = fd;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  return FirstSpelling(found->second, name);
}

bool FindListedSpelling(const Dos& dos, dev_t device, ino_t inode, std::string_view name, std::string& spelling,
                        bool eventsTaken) {
  if (!dos.names || dos.names->events < 0) return false;
  NameCache& cache = *dos.names;
  if (!eventsTaken) TakeEvents(cache);
  auto watch = cache.watchOfInode.find({device, inode});
  if (watch == cache.watchOfInode.end()) return false;
  auto listing = cache.listings.find(watch->second);
  if (listing == cache.listings.end()) return false;
  auto spellings = listing->second.find(Fold(name));
  if (spellings == listing->second.end() || spellings->second.empty()) {
    spelling.clear();
  } else if (spellings->second.count(std::string(name)) != 0) {
    spelling = std::string(name);  // the exact spelling wins
  } else {
    spelling = *spellings->second.begin();
  }
  return true;
}

int ListedDirectory(const Dos& dos, dev_t device, ino_t inode) {
  if (!dos.names) return -1;
  const NameCache& cache = *dos.names;
  auto watch = cache.watchOfInode.find({device, inode});
  if (watch == cache.watchOfInode.end()) return -1;
  auto fd = cache.descriptorOfWatch.find(watch->second);
  return fd == cache.descriptorOfWatch.end() ? -1 : fd->second;
}

bool KnownDirectory(const Dos& dos, std::string_view dosDirectory, const std::string& drive, std::string& hostDirectory,
                    dev_t& device, ino_t& inode) {
  if (!dos.names || dos.names->events < 0) return false;
  NameCache& cache = *dos.names;
  if (cache.foundDirectories.empty()) return false;
  TakeEvents(cache);  // may forget directories: before the lookup
  auto found = cache.foundDirectories.find(dosDirectory);
  if (found == cache.foundDirectories.end() || found->second.drive != drive) return false;
  auto watch = cache.watchOfInode.find(found->second.inode);
  // One look at the whole path tells that it still names that directory,
  // whatever happened to the directories above it.
  struct stat st;
  if (watch == cache.watchOfInode.end() || !cache.listings.count(watch->second) ||
      !cache.descriptorOfWatch.count(watch->second) || ::lstat(found->second.host.c_str(), &st) != 0 ||
      std::make_pair(st.st_dev, st.st_ino) != found->second.inode) {
    cache.foundDirectories.erase(found);
    return false;
  }
  hostDirectory = found->second.host;
  device = found->second.inode.first;
  inode = found->second.inode.second;
  return true;
}

void RememberDirectory(const Dos& dos, std::string_view dosDirectory, const std::string& drive,
                       const std::string& hostDirectory, dev_t device, ino_t inode) {
  if (!dos.names) return;
  dos.names->foundDirectories[std::string(dosDirectory)] = {drive, hostDirectory, {device, inode}};
}

}  // namespace host

}  // namespace dos
