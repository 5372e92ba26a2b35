#include "shell/journal.h"

#include "dos/host_files.h"
#include "dos/run_time_error.h"

namespace shell {

namespace {

constexpr const char* kTemporaryName = "DORVANE.JN$";

}  // namespace

std::string JournalPath(const dos::Dos& dos, const std::string& wildcatDir) {
  return dos::ResolvePath(dos, wildcatDir + kJournalName);
}

std::string JournalTemporaryPath(const std::string& hostPath) {
  return dos::host::DirectoryOf(hostPath) + "/" + kTemporaryName;
}

void WriteJournal(dos::Dos& dos, const std::string& hostPath, const RunJournal& journal) {
  const std::string temporary = JournalTemporaryPath(hostPath);
  const std::string text = JournalText(journal);
  {
    dos::OpenResult file = dos::CreateFile(dos, temporary);
    if (!file)
      dos::RaiseRunTimeError(dos::RunTimeCodeForCreate(file.Failure.Error),
                             dos::IoFailure{"create", file.Failure.Error, temporary});
    dos::Write(*file, text.data(), text.size());
    if (dos.Durable) dos::Flush(*file);
    dos::Close(*file);
  }
  dos::RenameOver(dos, temporary, hostPath);
  if (dos.Durable) dos::FlushHostDirectory(dos, dos::host::DirectoryOf(hostPath));
}

void AppendJournal(dos::Dos& dos, const std::string& hostPath, const std::string& line) {
  dos::OpenResult file = dos::OpenForAppend(dos, hostPath);
  if (!file) dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"open", file.Failure.Error, hostPath});
  const std::string text = line + "\n";
  dos::Write(*file, text.data(), text.size());
  if (dos.Durable) dos::Flush(*file);
  dos::Close(*file);
}

std::optional<RunJournal> ReadJournal(dos::Dos& dos, const std::string& hostPath) {
  if (hostPath.empty() || !dos::IdentityOf(hostPath).Exists) return std::nullopt;
  // Never through a link: a journal is a plain file of this board's.
  if (!dos::IdentityOf(hostPath).Regular)
    dos::RaiseRunTimeError(dos::kReadError, dos::IoFailure{"read (not a journal)", ELOOP, hostPath});
  dos::OpenResult file = dos::OpenForReading(dos, hostPath);
  if (!file) dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"open", file.Failure.Error, hostPath});
  std::string text(dos::Size(*file), '\0');
  dos::ReadExact(*file, text.data(), text.size());
  dos::Close(*file);
  std::optional<RunJournal> journal = ParseJournal(text);
  if (!journal) dos::RaiseRunTimeError(dos::kReadError, dos::IoFailure{"read (not a journal)", EINVAL, hostPath});
  return journal;
}

}  // namespace shell
