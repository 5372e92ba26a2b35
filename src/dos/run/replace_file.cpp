#include "dos/run/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "dos/file_copy.h"
#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/run/confine.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

void RaiseFor(int error, const char* operation, std::string hostPath, std::source_location where) {
  RaiseRunTimeError(error == EEXIST ? kAccessDenied : RunTimeCodeForErrno(error),
                    IoFailure{operation, error, std::move(hostPath)}, where);
}

std::string Both(const std::string& from, const std::string& to) { return from + " to " + to; }

void CloseIfOpen(std::optional<File>& file, std::source_location where) {
  if (file) Close(*file, where);
}

// The replacement takes the old file's permission bits and, where the
// system lets us, its owner and group.
void CopyAttributes(const File& from, const File& to, std::source_location where) {
  struct stat st;
  if (::fstat(from.Fd, &st) != 0) RaiseRunTimeError(kReadError, IoFailure{"stat", errno, from.HostPath}, where);
  if (::fchown(to.Fd, st.st_uid, st.st_gid) != 0) {
    if (errno != EPERM) RaiseRunTimeError(kWriteError, IoFailure{"chown", errno, to.HostPath}, where);
    if (::fchown(to.Fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM)
      RaiseRunTimeError(kWriteError, IoFailure{"chown", errno, to.HostPath}, where);
  }
  // After fchown, which may clear the set-id bits.
  if (::fchmod(to.Fd, st.st_mode & 07777) != 0)
    RaiseRunTimeError(kWriteError, IoFailure{"chmod", errno, to.HostPath}, where);
}

int LinkThroughSeam(Dos& dos, const std::string& existing, const std::string& newName) {
  const host::Beneath from = host::Locate(dos, existing);
  const host::Beneath to = host::Locate(dos, newName);
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kLink, existing)) return fault;
    if (::linkat(from.Directory, from.Name.c_str(), to.Directory, to.Name.c_str(), 0) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int RenameOverThroughSeam(Dos& dos, const std::string& from, const std::string& to) {
  const host::Beneath source = host::Locate(dos, from);
  const host::Beneath target = host::Locate(dos, to);
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kRename, from)) return fault;
    if (::renameat(source.Directory, source.Name.c_str(), target.Directory, target.Name.c_str()) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Swaps the files of two names in one step; -1 where the file system
// cannot, before anything has changed.
int ExchangeThroughSeam(Dos& dos, const std::string& first, const std::string& second) {
  const host::Beneath one = host::Locate(dos, first);
  const host::Beneath other = host::Locate(dos, second);
  for (;;) {
    if (int fault = host::AskSeam(dos, IoCall::kRename, first)) return fault;
    if (::renameat2(one.Directory, one.Name.c_str(), other.Directory, other.Name.c_str(), RENAME_EXCHANGE) == 0)
      return 0;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP) return -1;
    if (errno != EINTR) return errno;
  }
}

// The backup as a copy of the file, with its permissions, on disk before
// the file's name moves to the new one. The copy takes the backup's name
// only once it is whole.
void CopyToBackup(Dos& dos, const std::string& nameHost, const std::string& backupHost, std::source_location where) {
  const std::string copyHost = backupHost + ".$$$";
  std::optional<File> from = OpenForReading(dos, nameHost);
  if (!from) RaiseRunTimeError(kAccessDenied, IoFailure{"open", errno, nameHost}, where);
  std::optional<File> to = CreateFile(dos, copyHost);
  if (!to) RaiseRunTimeError(kAccessDenied, IoFailure{"create", errno, copyHost}, where);
  CopyToEnd(*from, *to, 1 << 20, where);
  CopyAttributes(*from, *to, where);
  if (dos.Durable) Flush(*to, where);
  Close(*to, where);
  Close(*from, where);
  if (int error = RenameOverThroughSeam(dos, copyHost, backupHost))
    RaiseFor(error, "rename", Both(copyHost, backupHost), where);
}

}  // namespace

bool host::IsNoHardLinks(int error) {
  return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK ||
         error == ENOSYS;
}

// A name, backup or temporary file that would stop it part way is refused
// before anything changes.
void BackupAndReplace(Dos& dos, std::string_view name, std::string_view backup, std::string_view temporary,
                      std::source_location where) {
  const std::string temporaryHost = ResolvePath(dos, temporary);
  // Names not on disk yet are lower case when the file they come from is
  // named so: the backup after the name, the name after the temporary file.
  const std::string nameHost = NewNameLike(ResolvePath(dos, name), temporaryHost);
  const std::string backupHost = NewNameLike(ResolvePath(dos, backup), nameHost);

  std::optional<File> oldBackup = host::OpenRecord(dos, backupHost);
  std::optional<File> oldFile = host::OpenRecord(dos, nameHost);
  std::optional<File> newFile = host::OpenRecord(dos, temporaryHost);

  // A name or temporary file that is there but cannot be opened is an
  // error, not a missing file: nothing must go with nothing to take its place.
  if (!newFile && host::NameExists(temporaryHost))
    RaiseRunTimeError(kAccessDenied, IoFailure{"open", EACCES, temporaryHost}, where);
  if (!oldFile && host::NameExists(nameHost))
    RaiseRunTimeError(kAccessDenied, IoFailure{"open", EACCES, nameHost}, where);

  // A link at the backup's name is removed as an old backup is, never
  // followed.
  struct stat st;
  const bool backupLink = !oldBackup && ::lstat(backupHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (oldFile && !oldBackup && !backupLink && host::NameExists(backupHost))
    RaiseRunTimeError(kAccessDenied, IoFailure{"open", EACCES, backupHost}, where);
  if (oldFile && backupHost.empty())
    RaiseRunTimeError(kPathNotFound, IoFailure{"rename", ENOENT, std::string(backup)}, where);
  if (newFile && nameHost.empty())
    RaiseRunTimeError(kPathNotFound, IoFailure{"rename", ENOENT, std::string(name)}, where);

  if (newFile) {
    if (oldFile) CopyAttributes(*oldFile, *newFile, where);
    if (dos.Durable) Flush(*newFile, where);
  }
  CloseIfOpen(newFile, where);
  CloseIfOpen(oldFile, where);
  CloseIfOpen(oldBackup, where);

  if (oldBackup || (oldFile && backupLink)) {
    if (int error = host::Delete(dos, backupHost)) RaiseFor(error, "delete", backupHost, where);
  }
  if (oldFile && newFile) {
    int error = LinkThroughSeam(dos, nameHost, backupHost);
    if (error == 0) {
      // The name now moves from the old file to the new one in one step: an
      // exchange, after which the temporary name holds the old file that
      // the backup keeps too. A rename over the name would do the same,
      // but ext4 then writes the whole new file out before it returns
      // (its guard for programs that replace a file without flushing it),
      // which is the flush the durable run has made already and the other
      // does not ask for.
      const int exchangeError = ExchangeThroughSeam(dos, temporaryHost, nameHost);
      if (exchangeError == 0) {
        if (int deleteError = host::Delete(dos, temporaryHost)) RaiseFor(deleteError, "delete", temporaryHost, where);
      } else if (exchangeError < 0) {
        if (int renameError = RenameOverThroughSeam(dos, temporaryHost, nameHost))
          RaiseFor(renameError, "rename", Both(temporaryHost, nameHost), where);
      } else {
        RaiseFor(exchangeError, "rename", Both(temporaryHost, nameHost), where);
      }
    } else if (host::IsNoHardLinks(error)) {
      // No second names here: the backup is a copy, so that the name still
      // never stops existing.
      CopyToBackup(dos, nameHost, backupHost, where);
      if (int renameError = RenameOverThroughSeam(dos, temporaryHost, nameHost))
        RaiseFor(renameError, "rename", Both(temporaryHost, nameHost), where);
    } else {
      RaiseFor(error, "link", Both(nameHost, backupHost), where);
    }
  } else if (oldFile) {
    if (int error = host::RenameNoReplace(dos, nameHost, backupHost))
      RaiseFor(error, "rename", Both(nameHost, backupHost), where);
  } else if (newFile) {
    if (int error = host::RenameNoReplace(dos, temporaryHost, nameHost))
      RaiseFor(error, "rename", Both(temporaryHost, nameHost), where);
  }
  if (dos.Durable && (oldFile || newFile)) {
    if (int error = host::FlushDirectoryOf(dos, nameHost))
      RaiseRunTimeError(kWriteError, IoFailure{"flush the directory of", error, nameHost}, where);
  }
}

}  // namespace dos
