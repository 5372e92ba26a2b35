#include "log/action_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "screen/windows.h"
#include "version.h"

namespace actionlog {

std::string LogPath(const std::string& programDirectory) { return programDirectory + "DORVANE.LOG"; }

namespace {

constexpr uint8_t kEndOfFileMark = 26;
constexpr std::size_t kEndOfFileSearch = 128;  // the mark is looked for in the last 128 bytes
constexpr const char* kNoneProcessed = " *  None processed!";

std::string ChangeLine(uint16_t newNumber, uint16_t oldNumber) {
  return "  -  New Conf: " + dos::Decimal(newNumber) + "  |  Old Conf: " + dos::Decimal(oldNumber);
}

// Where an earlier writer left an end-of-file mark near the end, the
// text ends at the first such mark: cut it there so the new block follows.
void CutAtEndOfFileMark(dos::File& log) {
  uint64_t size = dos::Size(log);
  uint64_t start = size > kEndOfFileSearch ? size - kEndOfFileSearch : 0;
  std::array<uint8_t, kEndOfFileSearch> tail{};
  dos::Seek(log, start);
  dos::ReadExact(log, tail.data(), static_cast<std::size_t>(size - start));
  auto mark = std::find(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(size - start), kEndOfFileMark);
  if (mark != tail.begin() + static_cast<std::ptrdiff_t>(size - start)) {
    size = start + static_cast<uint64_t>(mark - tail.begin());
    dos::Truncate(log, size);
  }
  dos::Seek(log, size);
}

dos::File OpenLog(dos::Dos& dos, const std::string& path) {
  if (dos::FileExists(dos, path)) {
    dos::OpenResult log = dos::OpenRecordFile(dos, path);
    if (!log) {
      const dos::OpenFailure& failed = log.Failure;
      dos::RaiseRunTimeError(dos::kAccessDenied, {"open", failed.Error, failed.HostPath});
    }
    CutAtEndOfFileMark(*log);
    return std::move(*log);
  }
  dos::OpenResult log = dos::CreateFile(dos, path);
  if (!log) {
    const dos::OpenFailure& failed = log.Failure;
    dos::RaiseRunTimeError(dos::RunTimeCodeForCreate(failed.Error), {"create", failed.Error, failed.HostPath});
  }
  return std::move(*log);
}

void WriteHeading(dos::TextWriter& writer, const dos::Date& date) {
  dos::WriteLine(writer, std::string(78, '-'));
  dos::WriteLine(writer, "Dorvane v" DORVANE_VERSION);
  dos::WriteLine(writer, "Date: " + screen::FormatToday(date));
  dos::WriteLine(writer, "");
}

void WriteBlock(const conferences::ConfList& list, const dos::Date& date, dos::TextWriter& writer) {
  WriteHeading(writer, date);
  dos::WriteLine(writer, "Deletions:");
  dos::WriteLine(writer, "");
  bool any = false;
  for (const conferences::ConfNode& node : list) {
    if (!node.Deleted) continue;
    dos::WriteLine(writer, "Conference: " + dos::Decimal(node.Number) + " DELETED!");
    any = true;
  }
  if (!any) dos::WriteLine(writer, kNoneProcessed);

  dos::WriteLine(writer, "");
  dos::WriteLine(writer, "Clearings:");
  dos::WriteLine(writer, "");
  any = false;
  uint16_t count = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Cleared) {
      dos::WriteLine(writer, " Conference: " + dos::Decimal(count) + "  CLEARED!");
      if (count != node.Number) dos::WriteLine(writer, ChangeLine(count, node.Number));
      any = true;
    }
    if (!node.Deleted) ++count;
  }
  if (!any) dos::WriteLine(writer, kNoneProcessed);

  dos::WriteLine(writer, "");
  dos::WriteLine(writer, "Changes:");
  dos::WriteLine(writer, "");
  any = false;
  count = 0;
  for (const conferences::ConfNode& node : list) {
    if (!node.Deleted && !node.Cleared && count != node.Number) {
      dos::WriteLine(writer, ChangeLine(count, node.Number));
      any = true;
    }
    if (!node.Deleted) ++count;
  }
  if (!any) dos::WriteLine(writer, kNoneProcessed);
}

// Appends a block under the status window's "Logging ALL actions!".
template <typename Block>
void AppendBlock(dos::Dos& dos, screen::Screen& screen, bool processing, const std::string& programDirectory,
                 Block block) {
  const std::string path = LogPath(programDirectory);
  const screen::ScopedStatusWindow window(screen, screen::StepStatusWindow(screen, screen::kStatusHeader, processing));
  if (!window) return;
  screen::ShowStatusLine(screen, "Logging ALL actions!");

  const bool creating = !dos::FileExists(dos, path);
  dos::File log = OpenLog(dos, path);
  dos::TextWriter writer = dos::MakeTextWriter(log);
  block(writer);
  dos::FlushWriter(writer);
  // On disk before the completion is shown.
  if (dos.Durable) dos::Flush(log);
  dos::Close(log);
  // A new log's name is on disk too.
  if (dos.Durable && creating) dos::FlushDirectory(dos, path);
}

}  // namespace

void WriteActionLog(dos::Dos& dos, screen::Screen& screen, bool processing, const std::string& programDirectory,
                    const conferences::ConfList& list, const dos::Date& date) {
  AppendBlock(dos, screen, processing, programDirectory,
              [&](dos::TextWriter& writer) { WriteBlock(list, date, writer); });
}

void WriteLogBlock(dos::Dos& dos, screen::Screen& screen, bool processing, const std::string& programDirectory,
                   const dos::Date& date, const std::vector<std::string>& lines) {
  AppendBlock(dos, screen, processing, programDirectory, [&](dos::TextWriter& writer) {
    WriteHeading(writer, date);
    for (const std::string& line : lines) dos::WriteLine(writer, line);
  });
}

LogState ReadLogState(dos::Dos& dos, const std::string& programDirectory) {
  LogState found;
  const std::string path = LogPath(programDirectory);
  if (!dos::FileExists(dos, path)) return found;
  dos::OpenResult log = dos::OpenForReading(dos, path);
  if (!log) dos::RaiseOpenFailure(path, log.Failure);
  found.Existed = true;
  found.Size = dos::Size(*log);
  const uint64_t start = found.Size > kEndOfFileSearch ? found.Size - kEndOfFileSearch : 0;
  found.Tail.resize(static_cast<std::size_t>(found.Size - start));
  dos::Seek(*log, start);
  dos::ReadExact(*log, found.Tail.data(), found.Tail.size());
  dos::Close(*log);
  return found;
}

void RestoreLogState(dos::Dos& dos, const std::string& programDirectory, const LogState& found) {
  const std::string path = LogPath(programDirectory);
  const LogState now = ReadLogState(dos, programDirectory);
  if (now.Existed == found.Existed && now.Size == found.Size && now.Tail == found.Tail) return;
  if (!found.Existed) {
    if (dos::FileExists(dos, path) && !dos::DeleteFile(dos, path))
      dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"delete", EACCES, dos::ResolvePath(dos, path)});
    return;
  }
  dos::OpenResult log = dos::OpenRecordFile(dos, path);
  if (!log) dos::RaiseOpenFailure(path, log.Failure);
  const uint64_t start = found.Size - found.Tail.size();
  dos::Truncate(*log, start);
  dos::Seek(*log, start);
  dos::Write(*log, found.Tail.data(), found.Tail.size());
  if (dos.Durable) dos::Flush(*log);
  dos::Close(*log);
}

}  // namespace actionlog
