#include "dos/run/confine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

// The mount a directory (its descriptor) is on, 0 where the system does not
// say: a bind mount of the same file system keeps the device number. The
// field lies at a fixed place in the kernel's record, which older C
// libraries have not named yet.
uint64_t MountOf(int fd) {
  constexpr std::size_t kMountIdOffset = 144;
  static_assert(sizeof(struct statx) >= kMountIdOffset + sizeof(uint64_t));
  struct statx st;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || (st.stx_mask & STATX_MNT_ID) == 0) return 0;
  uint64_t id;
  std::memcpy(&id, reinterpret_cast<const char*>(&st) + kMountIdOffset, sizeof id);
  return id;
}

struct Place {
  int Fd = -1;
  dev_t Device = 0;
  uint64_t Mount = 0;
  // The DORVANE.UND in it, opened when first asked for; -1: not yet.
  int Keep = -1;
};

}  // namespace

struct Confinement {
  std::map<std::string, Place> Places;  // by PlaceKey
  ~Confinement() {
    for (auto& [key, place] : Places) {
      if (place.Keep >= 0) ::close(place.Keep);
      ::close(place.Fd);
    }
  }
};

std::string PlaceKey(const std::string& hostPath) {
  const std::string absolute = AbsoluteHostPath(hostPath);
  std::string key;
  std::size_t at = 0;
  while (at <= absolute.size()) {
    std::size_t end = absolute.find('/', at);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view part = std::string_view(absolute).substr(at, end - at);
    if (!part.empty() && part != ".") key.append("/").append(part);
    at = end + 1;
  }
  return key.empty() ? "/" : key;
}

Confined::Confined(Dos& dos, const std::vector<std::string>& hostDirectories) : dos_(dos), previous_(dos.Confine) {
  auto confinement = std::make_shared<Confinement>();
  for (const std::string& directory : hostDirectories) {
    const std::string key = PlaceKey(directory.empty() ? "." : directory);
    if (confinement->Places.count(key) != 0) continue;
    const int fd = ::open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      continue;
    }
    confinement->Places.emplace(key, Place{fd, st.st_dev, MountOf(fd), -1});
  }
  dos.Confine = std::move(confinement);
}

Confined::~Confined() { dos_.Confine = std::move(previous_); }

namespace {

// The place and, for a path in a DORVANE.UND, that it is inside its keep
// directory; null when the directory is none of the places.
Place* PlaceOf(const Confinement& confinement, const std::string& directoryKey, bool& inKeep) {
  auto& places = const_cast<std::map<std::string, Place>&>(confinement.Places);
  inKeep = false;
  auto found = places.find(directoryKey);
  if (found != places.end()) return &found->second;
  const std::size_t slash = directoryKey.find_last_of('/');
  if (directoryKey.compare(slash + 1, std::string::npos, kKeepDirectoryName) != 0) return nullptr;
  found = places.find(slash == 0 ? "/" : directoryKey.substr(0, slash));
  if (found == places.end()) return nullptr;
  inKeep = true;
  return &found->second;
}

// The DORVANE.UND of a place, opened without following a link and only
// when it is a directory on the place's own device.
int KeepDescriptor(Place& place) {
  if (place.Keep >= 0) return 0;
  const int fd = ::openat(place.Fd, kKeepDirectoryName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? ELOOP : errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != place.Device || MountOf(fd) != place.Mount) {
    ::close(fd);
    return EXDEV;
  }
  place.Keep = fd;
  return 0;
}

}  // namespace

bool IsBeneathBoard(const Dos& dos, const std::string& hostPath) {
  if (dos.Confine == nullptr) return true;
  const std::string key = PlaceKey(hostPath);
  const std::string_view name = LastName(key);
  if (name.empty() || name == "..") return false;
  bool inKeep = false;
  return PlaceOf(*dos.Confine, host::DirectoryOf(key), inKeep) != nullptr;
}

namespace host {

int TryLocate(const Dos& dos, const std::string& hostPath, Beneath& beneath) {
  if (dos.Confine == nullptr) {
    beneath = {AT_FDCWD, hostPath};
    return 0;
  }
  const std::string key = PlaceKey(hostPath);
  const std::size_t slash = key.find_last_of('/');
  const std::string name = key.substr(slash + 1);
  if (name.empty() || name == "..") return EINVAL;
  bool inKeep = false;
  Place* place = PlaceOf(*dos.Confine, slash == 0 ? "/" : key.substr(0, slash), inKeep);
  if (place == nullptr) return EACCES;
  if (!inKeep) {
    beneath = {place->Fd, name};
    return 0;
  }
  if (int error = KeepDescriptor(*place)) {
    if (error != ENOENT) return error;
    // No DORVANE.UND yet: the name is found through the place, so that a
    // call on it fails as it would for any missing directory.
    beneath = {place->Fd, std::string(kKeepDirectoryName) + "/" + name};
    return ENOENT;
  }
  beneath = {place->Keep, name};
  return 0;
}

Beneath Locate(const Dos& dos, const std::string& hostPath) {
  Beneath beneath{AT_FDCWD, {}};
  if (int error = TryLocate(dos, hostPath, beneath); error != 0 && error != ENOENT) {
    const char* what = error == EACCES || error == EINVAL ? "reach (outside the board's directories)"
                                                          : "reach (not Dorvane's undo data)";
    RaiseRunTimeError(kAccessDenied, IoFailure{what, error, hostPath});
  }
  return beneath;
}

void ForgetKeepDirectory(const Dos& dos, const std::string& hostDirectory) {
  if (dos.Confine == nullptr) return;
  bool inKeep = false;
  const std::string key = PlaceKey(hostDirectory);
  Place* place = PlaceOf(*dos.Confine, key, inKeep);
  if (place == nullptr || !inKeep || place->Keep < 0) return;
  ::close(place->Keep);
  place->Keep = -1;
}

bool OwnerForNew(int directory, const std::string& hostPath, uid_t& owner, gid_t& group) {
  if (::geteuid() != 0) return false;
  struct stat st;
  if (directory == AT_FDCWD ? ::stat(DirectoryOf(hostPath).c_str(), &st) != 0 : ::fstat(directory, &st) != 0)
    return false;
  owner = st.st_uid;
  group = st.st_gid;
  return true;
}

void OwnLikeDirectory(int fd, int directory, const std::string& hostPath) {
  uid_t owner;
  gid_t group;
  // Best effort: a file that keeps root's owner is still correct, only
  // less convenient for the board's account.
  if (OwnerForNew(directory, hostPath, owner, group) && ::fchown(fd, owner, group) != 0) return;
}

}  // namespace host

}  // namespace dos
