#include "conferences/check_deletion_space.h"

#include <optional>

#include "conferences/layouts.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "screen/windows.h"

namespace conferences {

namespace {

// Size of the user file; one that cannot be opened is a run-time error
// (file not found, or access denied when it exists but cannot be opened).
int64_t UserFileSize(dos::Dos& dos, const std::string& path) {
  dos::OpenResult file = dos::OpenRecordFile(dos, path);
  if (!file)
    dos::RaiseOpenFailure(path, file.Failure, dos::FileExists(dos, path) ? dos::kAccessDenied : dos::kFileNotFound);
  const int64_t size = static_cast<int64_t>(dos::Size(*file));
  dos::Close(*file);
  return size;
}

// Size of the user file's backup, which a run keeps for its undo; none, or
// one that cannot be read, counts nothing.
int64_t BackupSize(dos::Dos& dos, const std::string& path) {
  if (!dos::FileExists(dos, path)) return 0;
  std::optional<dos::File> file = dos::OpenForReading(dos, path);
  if (!file) return 0;
  const int64_t size = static_cast<int64_t>(dos::Size(*file));
  dos::Close(*file);
  return size;
}

// Free bytes where the user file lives: a drive letter names its drive, a
// host absolute path its file system, an empty directory the current one.
int64_t UserDriveFree(const dos::Dos& dos, const std::string& userDir) {
  if (userDir.empty()) return dos::DiskFreeOfPath(dos, "");
  if (userDir.front() == '\\' || userDir.front() == '/') return dos::DiskFreeOfPath(dos, userDir);
  const int drive = static_cast<unsigned char>(dos::UpperChar(userDir.front())) - 64;
  return dos::DiskFree(dos, drive);
}

}  // namespace

void CheckDeletionSpace(dos::Dos& dos, screen::Screen& screen, const config::Settings& settings,
                        BoardConferences& board) {
  {
    dos::File file = dos::OpenRequired(dos, settings.WildcatDir + "MAKEWILD.DAT");
    dos::ReadExact(file, board.MakeWildRecord.Bytes.data(), makewild::kRecordSize);
    dos::Close(file);
  }
  board.ConfCount = GetU16(board.MakeWildRecord.Bytes.data() + makewild::kConfCount);
  board.InitialConfCount = board.ConfCount;

  {
    dos::File file = dos::OpenRequired(dos, NodeDir(board.MakeWildRecord) + "NODEINFO.DAT");
    dos::ReadExact(file, board.NodeInfoRecord.data(), nodeinfo::kRecordSize);
    dos::Close(file);
  }

  const std::string userDir = UserDir(board.MakeWildRecord);
  const int64_t userFileSize = UserFileSize(dos, userDir + "ALLUSERS.DAT");
  // Without a whole header record the user file cannot be renumbered: the
  // failed read now, before any file changes.
  if (userFileSize < static_cast<int64_t>(allusers::RecordLength(board.InitialConfCount))) {
    const std::string userFile = userDir + "ALLUSERS.DAT";
    dos::RaiseRunTimeError(dos::kReadError, dos::IoFailure{"read", 0, dos::ResolvePath(dos, userFile)});
  }
  const int64_t freeBytes = UserDriveFree(dos, userDir);
  if (!DeletionSpaceSuffices(freeBytes, userFileSize)) {
    screen::ShowErrorNotice(screen, screen::kSpaceErrorBox,
                            {"Insufficient Disk Space to", "allow conference DELETIONS"});
    board.DeletionsAllowed = false;
  }
  board.UndoFits = UndoSpaceSuffices(freeBytes, userFileSize, BackupSize(dos, userDir + "ALLUSERS.DVN"));
}

void CheckUndoRoom(dos::Dos& dos, BoardConferences& board) {
  const std::string userDir = UserDir(board.MakeWildRecord);
  const int64_t userFileSize = UserFileSize(dos, userDir + "ALLUSERS.DAT");
  board.UndoFits =
      UndoSpaceSuffices(UserDriveFree(dos, userDir), userFileSize, BackupSize(dos, userDir + "ALLUSERS.DVN"));
}

}  // namespace conferences
