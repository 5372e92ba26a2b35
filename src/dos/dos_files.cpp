// Files: opening and creating, reading and writing, deleting and renaming,
// each call through the fault seam (host::AskSeam) and its failure a run-time
// error here.
#include "dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/run/confine.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

void CloseDescriptor(int fd) {
  // Linux releases the descriptor even when close reports EINTR: never repeat.
  ::close(fd);
}

File MakeFile(Dos& dos, int fd, const std::string& hostPath) {
  File file;
  file.Dos = &dos;
  file.Fd = fd;
  file.HostPath = hostPath;
  return file;
}

enum class Access { kRecord, kRead, kAppend };

// A failed open or create, errno telling why.
OpenResult Failed(const std::string& hostPath) {
  OpenResult result;
  result.Failure = OpenFailure{hostPath, errno};
  return result;
}

// Where a call on a host path finds its name: while the run is confined to
// the board, through the board directory's descriptor and never through a
// link (a name outside the board is refused there); otherwise as given.
struct Where {
  int Directory;
  const char* Name;
  int NoFollow;   // O_NOFOLLOW, or 0
  int StatFlags;  // AT_SYMLINK_NOFOLLOW, or 0
  host::Beneath Beneath{AT_FDCWD, {}};
};

// mustChange: the call changes the file (or the name), so it must lie
// beneath the board; a read outside the board goes ahead as given.
void Find(const Dos& dos, const std::string& hostPath, int directory, const char* name, bool mustChange, Where& where) {
  where = {directory, name != nullptr ? name : hostPath.c_str(), 0, 0};
  if (dos.Confine == nullptr) return;
  if (!mustChange && !IsBeneathBoard(dos, hostPath)) {
    where = {AT_FDCWD, hostPath.c_str(), 0, 0};
    return;
  }
  where.Beneath = host::Locate(dos, hostPath);
  where.Directory = where.Beneath.Directory;
  where.Name = where.Beneath.Name.c_str();
  where.NoFollow = O_NOFOLLOW;
  where.StatFlags = AT_SYMLINK_NOFOLLOW;
}

std::optional<File> OpenExistingFile(Dos& dos, const std::string& hostPath, Access access) {
  if (hostPath.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  Where at;
  Find(dos, hostPath, AT_FDCWD, nullptr, access != Access::kRead, at);
  const int directory = at.Directory;
  const char* name = at.Name;
  struct stat st;
  if (::fstatat(directory, name, &st, at.StatFlags) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  if (access != Access::kRead && (st.st_mode & host::kWriteBits) == 0) {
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
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kOpen, hostPath)) {
      errno = fault;
      return std::nullopt;
    }
    fd = ::openat(directory, name, flags | at.NoFollow);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) return std::nullopt;
  // The name may have changed between stat and open: check what was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (access != Access::kRead && (st.st_mode & host::kWriteBits) == 0)) {
    CloseDescriptor(fd);
    errno = EACCES;
    return std::nullopt;
  }
  if (access == Access::kAppend) ::lseek(fd, 0, SEEK_END);
  return MakeFile(dos, fd, hostPath);
}

OpenResult OpenExisting(Dos& dos, const std::string& hostPath, Access access) {
  std::optional<File> file = OpenExistingFile(dos, hostPath, access);
  if (!file) return Failed(hostPath);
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
  const std::size_t limit = file.Dos != nullptr ? file.Dos->IoChunk : 0;
  return limit != 0 && wanted > limit ? limit : wanted;
}

void RequireOpen(const File& file, std::source_location where) {
  if (file.Fd < 0) RaiseRunTimeError(kFileNotOpen, IoFailure{"use", EBADF, file.HostPath}, where);
}

// Asks the seam for a call on an open file; a fault fails the call with code.
void AskOrRaise(const File& file, IoCall call, int code, std::source_location where) {
  if (file.Dos == nullptr) return;
  if (int fault = host::AskSeam(*file.Dos, call, file.HostPath))
    RaiseRunTimeError(code, IoFailure{OperationName(call), fault, file.HostPath}, where);
}

// A failed call on an open file, errno telling why.
[[noreturn]] void RaiseFor(const File& file, int code, IoCall call, std::source_location where) {
  RaiseRunTimeError(code, IoFailure{OperationName(call), errno, file.HostPath}, where);
}

}  // namespace

namespace host {

int AskSeam(const Dos& dos, IoCall call, const std::string& hostPath) {
  if (!dos.Fault) return 0;
  for (;;) {
    int answer = dos.Fault(call, hostPath);
    if (answer != EINTR) return answer;
  }
}

bool NameExists(const std::string& hostPath, int directory, const char* name) {
  struct stat st;
  return !hostPath.empty() && ::fstatat(directory, name ? name : hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

OpenResult OpenRecord(Dos& dos, const std::string& hostPath) { return OpenExisting(dos, hostPath, Access::kRecord); }

bool CanOpenRecord(Dos& dos, const std::string& hostPath, int directory, const char* name) {
  if (hostPath.empty()) return false;
  Where at;
  Find(dos, hostPath, directory, name, true, at);
  struct stat st;
  if (::fstatat(at.Directory, at.Name, &st, at.StatFlags) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & host::kWriteBits) == 0) return false;
  if (AskSeam(dos, IoCall::kOpen, hostPath) != 0) return false;
  return ::faccessat(at.Directory, at.Name, R_OK | W_OK, AT_EACCESS | at.StatFlags) == 0;
}

int Delete(Dos& dos, const std::string& hostPath) {
  if (hostPath.empty()) return ENOENT;
  Where at;
  Find(dos, hostPath, AT_FDCWD, nullptr, true, at);
  const int directory = at.Directory;
  const char* name = at.Name;
  struct stat st;
  if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // DOS does not delete a read-only file.
  if (IsReadOnlyMode(st.st_mode)) return EACCES;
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
  if (fromName == nullptr || toName == nullptr) {
    directory = AT_FDCWD;
    fromName = nullptr;
    toName = nullptr;
  }
  Where source, target;
  Find(dos, from, directory, fromName, true, source);
  Find(dos, to, directory, toName, true, target);
  const int fromDirectory = source.Directory, toDirectory = target.Directory;
  fromName = source.Name;
  toName = target.Name;
  // The kernel refuses an existing target itself; the names are looked at
  // only to tell the failures apart, or where it cannot refuse.
  for (;;) {
    if (int fault = AskSeam(dos, IoCall::kRename, from)) return fault;
    if (::renameat2(fromDirectory, fromName, toDirectory, toName, RENAME_NOREPLACE) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) break;
    // A missing source, or else a missing directory of the target's path.
    if (errno == ENOENT) return NameExists(from, fromDirectory, fromName) ? ENOTDIR : ENOENT;
    return errno;
  }
  // A file system without RENAME_NOREPLACE: the names are checked first.
  if (!NameExists(from, fromDirectory, fromName)) return ENOENT;
  if (NameExists(to, toDirectory, toName)) return EEXIST;
  for (;;) {
    if (::renameat(fromDirectory, fromName, toDirectory, toName) == 0) return 0;
    if (errno == ENOENT) return ENOTDIR;
    if (errno != EINTR) return errno;
  }
}

int FlushDirectoryOf(Dos& dos, const std::string& hostPath) {
  const std::string directory = DirectoryOf(hostPath);
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int result = 0;
  for (;;) {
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

File::File(File&& other) noexcept : Dos(other.Dos), Fd(other.Fd), HostPath(std::move(other.HostPath)) { other.Fd = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) CloseDescriptor(Fd);
    Dos = other.Dos;
    Fd = other.Fd;
    HostPath = std::move(other.HostPath);
    other.Fd = -1;
  }
  return *this;
}

File::~File() {
  if (Fd >= 0) CloseDescriptor(Fd);
}

OpenResult OpenRecordFile(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kRecord);
}

OpenResult OpenForReading(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kRead);
}

OpenResult OpenForAppend(Dos& dos, std::string_view dosPath) {
  return OpenExisting(dos, ResolvePath(dos, dosPath), Access::kAppend);
}

OpenResult CreateFile(Dos& dos, std::string_view dosPath, std::string_view caseModel) {
  std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty() || hostPath.back() == '/') {
    errno = hostPath.empty() ? ENOENT : EISDIR;
    return Failed(hostPath);
  }
  hostPath = NewNameLike(hostPath, caseModel);
  Where at;
  Find(dos, hostPath, AT_FDCWD, nullptr, true, at);
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kCreate, hostPath)) {
      errno = fault;
      return Failed(hostPath);
    }
    struct stat st;
    if (::fstatat(at.Directory, at.Name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Failed(hostPath);
      }
      // DOS refuses to rewrite a read-only file; a link is removed, not followed.
      if (host::IsReadOnlyMode(st.st_mode)) {
        errno = EACCES;
        return Failed(hostPath);
      }
      if (::unlinkat(at.Directory, at.Name, 0) != 0 && errno != ENOENT) {
        if (errno == EINTR) continue;
        return Failed(hostPath);
      }
    }
    int fd = ::openat(at.Directory, at.Name, O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      host::OwnLikeDirectory(fd, at.Directory, hostPath);
      return MakeFile(dos, fd, hostPath);
    }
    if (errno != EINTR) return Failed(hostPath);
  }
}

std::optional<OpenFailure> CreateRefusal(Dos& dos, std::string_view dosPath) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty() || hostPath.back() == '/') return OpenFailure{hostPath, hostPath.empty() ? ENOENT : EISDIR};
  if (int fault = host::AskSeam(dos, IoCall::kCreate, hostPath)) return OpenFailure{hostPath, fault};
  if (::faccessat(AT_FDCWD, host::DirectoryOf(hostPath).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return OpenFailure{hostPath, errno};
  return std::nullopt;
}

std::size_t Read(File& file, void* data, std::size_t size, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kRead, kReadError, where);
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(file.Fd, bytes + done, Chunk(file, size - done));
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
  if (Read(file, data, size, where) != size) RaiseRunTimeError(kReadError, IoFailure{"read", 0, file.HostPath}, where);
}

void Write(File& file, const void* data, std::size_t size, std::source_location where) {
  const Piece piece{data, size};
  WritePieces(file, &piece, 1, where);
}

void WritePieces(File& file, const Piece* pieces, std::size_t count, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kWrite, kWriteError, where);
  constexpr int kMostVectors = IOV_MAX;
  iovec vectors[kMostVectors];
  std::size_t first = 0;   // the first piece not wholly written
  std::size_t offset = 0;  // the bytes of it written already
  for (;;) {
    while (first < count && offset == pieces[first].Size) {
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
      const std::size_t size = std::min(pieces[i].Size - skip, limit - bytes);
      if (size == 0) continue;
      vectors[used++] = {const_cast<char*>(static_cast<const char*>(pieces[i].Data) + skip), size};
      bytes += size;
    }
    ssize_t n = ::writev(file.Fd, vectors, used);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFor(file, kWriteError, IoCall::kWrite, where);
    }
    if (n == 0) RaiseRunTimeError(kWriteError, IoFailure{"write", ENOSPC, file.HostPath}, where);  // no progress
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t rest = pieces[first].Size - offset;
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

void ReserveAhead(File& file, std::size_t size) {
  if (file.Fd < 0 || size == 0 || file.Dos == nullptr || file.Dos->Durable) return;
  const off_t at = ::lseek(file.Fd, 0, SEEK_CUR);
  if (at < 0) return;
  // Not every file system can reserve; KEEP_SIZE leaves the length to the writes.
  while (::fallocate(file.Fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size)) != 0 && errno == EINTR) {
  }
}

void WriteBehind(File& file, std::size_t size) {
  if (file.Fd < 0 || size == 0 || file.Dos == nullptr || !file.Dos->Durable) return;
  const off_t at = ::lseek(file.Fd, 0, SEEK_CUR);
  if (at < static_cast<off_t>(size)) return;
  ::sync_file_range(file.Fd, at - static_cast<off_t>(size), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void Seek(File& file, uint64_t position, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  if (::lseek(file.Fd, static_cast<off_t>(position), SEEK_SET) < 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
}

uint64_t Position(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  off_t position = ::lseek(file.Fd, 0, SEEK_CUR);
  if (position < 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
  return static_cast<uint64_t>(position);
}

uint64_t Size(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kSeek, kReadError, where);
  struct stat st;
  if (::fstat(file.Fd, &st) != 0) RaiseFor(file, kReadError, IoCall::kSeek, where);
  return static_cast<uint64_t>(st.st_size);
}

void Truncate(File& file, uint64_t size, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kWrite, kWriteError, where);
  for (;;) {
    if (::ftruncate(file.Fd, static_cast<off_t>(size)) == 0) return;
    if (errno != EINTR) RaiseRunTimeError(kWriteError, IoFailure{"truncate", errno, file.HostPath}, where);
  }
}

void Flush(File& file, std::source_location where) {
  RequireOpen(file, where);
  AskOrRaise(file, IoCall::kFlush, kWriteError, where);
  for (;;) {
    if (::fsync(file.Fd) == 0) return;
    // An interrupted fsync reported nothing yet; any real failure is final,
    // as the kernel may already have dropped the unwritten pages.
    if (errno != EINTR) RaiseFor(file, kWriteError, IoCall::kFlush, where);
  }
}

void FlushIfDurable(File& file, std::source_location where) {
  if (file.Dos != nullptr && file.Dos->Durable) Flush(file, where);
}

void Close(File& file, std::source_location where) {
  RequireOpen(file, where);
  int fault = file.Dos != nullptr ? host::AskSeam(*file.Dos, IoCall::kClose, file.HostPath) : 0;
  int fd = file.Fd;
  file.Fd = -1;
  int result = ::close(fd);
  if (fault != 0 || (result != 0 && errno != EINTR))
    RaiseRunTimeError(kWriteError, IoFailure{"close", fault != 0 ? fault : errno, file.HostPath}, where);
}

bool DeleteFile(Dos& dos, std::string_view dosPath) {
  int error = host::Delete(dos, ResolvePath(dos, dosPath));
  if (error != 0) errno = error;
  return error == 0;
}

void FlushDirectory(Dos& dos, std::string_view dosPath, std::source_location where) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty())
    RaiseRunTimeError(kPathNotFound, IoFailure{"flush the directory of", ENOENT, std::string(dosPath)}, where);
  if (int error = host::FlushDirectoryOf(dos, hostPath))
    RaiseRunTimeError(kWriteError, IoFailure{"flush the directory of", error, hostPath}, where);
}

bool FileExists(const Dos& dos, std::string_view dosPath) {
  if (dosPath.empty()) return false;
  const std::string hostPath = ResolvePath(dos, dosPath);
  if (hostPath.empty()) return false;
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dos
