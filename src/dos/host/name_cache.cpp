// Finding a name in a directory without regard to case. A board directory
// holds thousands of message-base files and the updaters ask for names in
// other cases (and for names that are absent) once per file, so listings are
// kept and updated from inotify events, which the kernel queues within each
// change: a listing is never stale, whoever changed the directory.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "dos/host/open_check.h"
#include "dos/host_files.h"

namespace dos {

namespace {

// A descriptor, closed when its owner goes. Linux releases a descriptor
// even when close reports EINTR: it is never closed again.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Close(); }
  int Get() const { return fd_; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// An inotify watch, removed when its owner goes unless the kernel has
// removed it already.
class Watch {
 public:
  Watch(int events, int watch) : events_(events), watch_(watch) {}
  Watch(Watch&& other) noexcept : events_(other.events_), watch_(std::exchange(other.watch_, -1)) {}
  Watch& operator=(Watch&&) = delete;
  ~Watch() {
    if (watch_ >= 0) ::inotify_rm_watch(events_, watch_);
  }
  // The kernel has dropped the watch (IN_IGNORED): nothing to remove.
  void Dropped() { watch_ = -1; }

 private:
  int events_;
  int watch_;
};

using Inode = std::pair<dev_t, ino_t>;

}  // namespace

struct NameCache {
  // Names of one directory by their folded form.
  using Listing = std::map<std::string, std::set<std::string>>;

  // One watched directory: its listing and, when the path named the same
  // directory throughout its first reading, its inode and a descriptor of it.
  struct Watched {
    dos::Watch Watch;
    dos::NameCache::Listing Listing;
    std::optional<dos::Inode> Inode;
    Descriptor Directory;
  };

  Descriptor Events;  // the inotify descriptor; none when the system gave none
  bool TriedEvents = false;
  std::map<int, Watched> ByWatch;  // by watch descriptor
  std::map<Inode, int> WatchOfInode;
};

namespace {

constexpr uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Names are folded on ASCII letters only (see AsciiLower).
std::string Fold(std::string_view name) { return AsciiLowerText(name); }

void ReadListing(const std::string& directory, NameCache::Listing& listing) {
  listing.clear();
  if (std::optional<std::vector<std::string>> names = ListNames(directory))
    for (const std::string& name : *names) listing[Fold(name)].insert(name);
}

void DropName(NameCache::Listing& listing, const std::string& name) {
  auto spellings = listing.find(Fold(name));
  if (spellings == listing.end()) return;
  spellings->second.erase(name);
  if (spellings->second.empty()) listing.erase(spellings);
}

void Forget(NameCache& cache) {
  cache.WatchOfInode.clear();
  cache.ByWatch.clear();
}

// Forgets one watched directory: its listing, its watch and descriptor, and
// its inode (a later directory may get the same inode number).
void Unwatch(NameCache& cache, std::map<int, NameCache::Watched>::iterator watched) {
  if (const std::optional<Inode>& inode = watched->second.Inode) cache.WatchOfInode.erase(*inode);
  cache.ByWatch.erase(watched);
}

// Names that a move landed on while they were listed: an exchange of two
// names (or a rename over a name) is reported as moves that would drop a
// name that is still there, so each is looked at again once every queued
// change is applied.
void Recheck(NameCache& cache, const std::vector<std::pair<int, std::string>>& names) {
  for (const auto& [watch, name] : names) {
    auto watched = cache.ByWatch.find(watch);
    if (watched == cache.ByWatch.end()) continue;
    const int directory = watched->second.Directory.Get();
    if (directory < 0) {
      // Nothing to look with: the listing is read again when next asked for.
      Unwatch(cache, watched);
      continue;
    }
    struct stat st;
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      watched->second.Listing[Fold(name)].insert(name);
    else
      DropName(watched->second.Listing, name);
  }
}

constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;

// Applies every change the kernel has queued since the last call.
void TakeEvents(NameCache& cache) {
  alignas(inotify_event) char buffer[16 * 1024];
  std::vector<std::pair<int, std::string>> recheck;
  for (;;) {
    ssize_t n = ::read(cache.Events.Get(), buffer, sizeof buffer);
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
      auto watched = cache.ByWatch.find(event->wd);
      if (watched == cache.ByWatch.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (event->mask & IN_IGNORED) watched->second.Watch.Dropped();
        Unwatch(cache, watched);
        continue;
      }
      if (event->len == 0) continue;
      std::string name(event->name);
      NameCache::Listing& listing = watched->second.Listing;
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        if (!listing[Fold(name)].insert(name).second && (event->mask & IN_MOVED_TO))
          recheck.emplace_back(event->wd, name);
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        DropName(listing, name);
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
bool DirectoryInode(const std::string& directory, Inode& inode) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  inode = {st.st_dev, st.st_ino};
  return true;
}

// The listing kept for the directory with that inode; null when none.
const NameCache::Watched* WatchedAt(const NameCache& cache, const Inode& inode) {
  auto watch = cache.WatchOfInode.find(inode);
  if (watch == cache.WatchOfInode.end()) return nullptr;
  auto watched = cache.ByWatch.find(watch->second);
  return watched == cache.ByWatch.end() ? nullptr : &watched->second;
}

}  // namespace

namespace host {

std::string FindSpelling(const Dos& dos, const std::string& directory, std::string_view name) {
  if (!dos.Names) dos.Names = std::make_shared<NameCache>();
  NameCache& cache = *dos.Names;
  if (!cache.TriedEvents) {
    cache.TriedEvents = true;
    cache.Events = Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  }
  const int events = cache.Events.Get();
  // The queued changes first: one of them may take away the very watch
  // that adding it again would find.
  if (events >= 0) TakeEvents(cache);
  const int watch = events >= 0 ? ::inotify_add_watch(events, directory.c_str(), kWatchedChanges) : -1;
  if (watch < 0) {
    // No events for this directory (none at all, or the watch limit): read it now.
    NameCache::Listing listing;
    ReadListing(directory, listing);
    return FirstSpelling(listing, name);
  }
  auto watched = cache.ByWatch.find(watch);
  if (watched == cache.ByWatch.end()) {
    // Read after the watch is in place, so no change can fall between.
    Watch owner(events, watch);
    Inode before, after;
    const bool known = DirectoryInode(directory, before);
    watched = cache.ByWatch.emplace(watch, NameCache::Watched{std::move(owner), {}, {}, {}}).first;
    NameCache::Watched& record = watched->second;
    ReadListing(directory, record.Listing);
    // Found again by its inode only when the path named it throughout.
    if (known && DirectoryInode(directory, after) && before == after && !cache.WatchOfInode.count(before)) {
      cache.WatchOfInode[before] = watch;
      record.Inode = before;
      // Kept only when it is the same directory as the listing's.
      Descriptor opened(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat st;
      if (opened.Get() >= 0 && ::fstat(opened.Get(), &st) == 0 && Inode{st.st_dev, st.st_ino} == before)
        record.Directory = std::move(opened);
    }
  }
  return FirstSpelling(watched->second.Listing, name);
}

bool FindListedSpelling(const Dos& dos, dev_t device, ino_t inode, std::string_view name, std::string& spelling) {
  if (!dos.Names || dos.Names->Events.Get() < 0) return false;
  NameCache& cache = *dos.Names;
  TakeEvents(cache);
  const NameCache::Watched* watched = WatchedAt(cache, {device, inode});
  if (watched == nullptr) return false;
  auto spellings = watched->Listing.find(Fold(name));
  if (spellings == watched->Listing.end() || spellings->second.empty()) {
    spelling.clear();
  } else if (spellings->second.count(std::string(name)) != 0) {
    spelling = std::string(name);  // the exact spelling wins
  } else {
    spelling = *spellings->second.begin();
  }
  return true;
}

}  // namespace host

}  // namespace dos
