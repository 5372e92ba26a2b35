/*
 * Ties a journal to the board that the present configuration describes. Some functions gather the
 * board's directories and message paths from memory and disk; CheckJournalBoard compares the
 * journal's drives, directory and log with the current ones, then tests the host paths it names
 * against the board's bounds. ReadMakeWildRecord has to run before RunDirectories, which takes the
 * user and node directories from the record it fills.
 */
#include "shell/journal_board.h"

#include <stdlib.h>

#include <memory>
#include <set>

#include "conferences/board_settings.h"
#include "conferences/layouts.h"
#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/required_file.h"
#include "dos/run/confine.h"
#include "dos/run/keep.h"
#include "log/action_log.h"
#include "shell/board_in_use.h"

namespace shell {

namespace {

// A colon counts as a separator because "C:" alone names a directory on that drive.
bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

// The message paths of a CONFDESC.DAT on disk; none when it cannot be read.
void AddMessagePaths(dos::Dos& dos, const std::string& dosPath, std::vector<std::string>& msgPaths) {
  std::optional<dos::File> file = dos::OpenForReading(dos, dosPath);
  if (!file) return;
  namespace confdesc = conferences::confdesc;
  uint8_t record[confdesc::kRecordSize];
  // A short read ends the loop, so a trailing part-record adds no path.
  while (dos::Read(*file, record, sizeof record) == sizeof record) {
    dos::PascalText<conferences::kPathLength> msgPath;
    msgPath.FromField(&record[confdesc::kMsgPath]);
    msgPaths.push_back(msgPath.Str());
  }
  dos::Close(*file);
}

// A message-base file's name, or one of its temporary names: what a move
// of the journal may name, and nothing else.
// (A message path may put any text before the file's own name.)
bool IsMessageFileName(std::string_view name) {
  // Only the name is lowered, so part must be given in lower case: "MSG1.DAT" matches "msg" at
  // offset 0. Adding to at, rather than subtracting sizes, keeps a name shorter than part from
  // wrapping round; it simply does not match.
  auto contains = [&](std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= name.size(); ++at) {
      std::size_t i = 0;
      while (i < part.size() && dos::AsciiLower(name[at + i]) == part[i]) ++i;
      if (i == part.size()) return true;
    }
    return false;
  };
  return contains("msg") || contains("orig");
}

}  // namespace

std::vector<std::string> RunDirectories(RunState& state, const std::vector<std::string>& msgPaths) {
  const std::vector<std::string> places =
      BoardPlaces(state.Dos, state.Settings, conferences::UserDir(state.Board.MakeWildRecord),
                  conferences::NodeDir(state.Board.MakeWildRecord), msgPaths);
  std::vector<std::string> directories;
  for (const std::string& place : places) {
    // The resolver drops the last component, so a directory gets a dummy file name: "C:\WC\"
    // becomes "C:\WC\X" and yields C:\WC. A message path such as "C:\WC\MSG\A" ends in a name
    // prefix and goes in as it is. X need not exist.
    const std::string host = dos::ResolveDirectoryOf(state.Dos, EndsInSeparator(place) ? place + "X" : place);
    // Places that do not resolve are left out, and duplicates are kept.
    if (!host.empty()) directories.push_back(host);
  }
  directories.push_back(dos::host::DirectoryOf(actionlog::LogPath(state.ProgramDirectory)));
  return directories;
}

std::vector<std::string> MessagePathsOfList(const RunState& state) {
  std::vector<std::string> msgPaths;
  for (const conferences::ConfNode& node : state.Board.ConfList) msgPaths.push_back(node.MsgPath.Str());
  return msgPaths;
}

std::vector<std::string> MessagePathsOnDisk(RunState& state) {
  std::vector<std::string> msgPaths;
  const std::string confDesc = state.Settings.WildcatDir + "CONFDESC.DAT";
  AddMessagePaths(state.Dos, confDesc, msgPaths);
  const std::string host = dos::ResolvePath(state.Dos, confDesc);
  // The kept copy may name message paths that the present file no longer has, so both are read. A
  // path found in both appears twice in the result.
  if (!host.empty()) AddMessagePaths(state.Dos, dos::AbsoluteHostPath(dos::KeptPathOf(host)), msgPaths);
  return msgPaths;
}

void ReadMakeWildRecord(RunState& state) {
  const std::string makeWild = state.Settings.WildcatDir + "makewild.dat";
  dos::OpenResult file = dos::OpenRecordFile(state.Dos, makeWild);
  if (!file) dos::FatalOpenError(state.Settings.WildcatDir + "MAKEWILD.DAT", file.Failure);
  dos::ReadExact(*file, state.Board.MakeWildRecord.Bytes.data(), state.Board.MakeWildRecord.Bytes.size());
  dos::Close(*file);
  // The count comes out of the bytes just read and replaces whatever ConfCount held.
  state.Board.ConfCount = conferences::GetU16(&state.Board.MakeWildRecord.Bytes[conferences::makewild::kConfCount]);
}

std::string BoardDirectoryOf(RunState& state) {
  const std::string host = dos::ResolveDirectoryOf(state.Dos, state.Settings.WildcatDir + "X");
  // realpath allocates its result, hence the free deleter. It returns null when the path cannot be
  // resolved, and the unresolved host path is then used. An empty host stands for the current
  // directory.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(host.empty() ? "." : host.c_str(), nullptr), &::free);
  return dos::PlaceKey(real != nullptr ? std::string(real.get()) : host);
}

std::string LogPathOf(const RunState& state) { return dos::PlaceKey(actionlog::LogPath(state.ProgramDirectory)); }

std::optional<JournalRefusal> CheckJournalBoard(RunState& state, const RunJournal& journal,
                                                const std::string& journalPath) {
  // Named by the board the journal was written for, where it says.
  const JournalRefusal another{true, journal.BoardDirectory.empty() ? journalPath : journal.BoardDirectory};
  // The whole drive map must match, since the same DOS path would lead elsewhere under another
  // mapping.
  if (journal.Drives != state.Dos.Drives) return another;
  if (!journal.BoardDirectory.empty() && journal.BoardDirectory != BoardDirectoryOf(state)) return another;
  // Its log is this configuration's, or the run wrote none.
  if (journal.Settings.LogActions && !journal.LogPath.empty() && journal.LogPath != LogPathOf(state)) return another;
  std::optional<JournalRefusal> outside;
  // Only the first path refused is recorded; later calls change nothing. An empty path is refused
  // too, and is reported under the journal's own path.
  auto check = [&](const std::string& hostPath) {
    if (!outside && (hostPath.empty() || !dos::IsBeneathBoard(state.Dos, hostPath)))
      outside = JournalRefusal{false, hostPath.empty() ? journalPath : hostPath};
  };
  // A DORVANE.UND directory directly in one of the board's directories.
  auto checkKeep = [&](const std::string& directory) {
    // The empty path forces a refusal when the last name is not the keep directory's, so the
    // refusal shows the journal's path and not this directory.
    if (dos::LastName(directory) != dos::kKeepDirectoryName) check("");
    check(directory + "/X");
  };
  for (const JournalFile& file : journal.Files) check(file.HostPath);
  for (const board::MessageMove& move : journal.Messages.Moves) {
    check(move.From);
    check(move.To);
    // Being beneath the board is not enough for a move: both ends must also look like message-base
    // files. Either one failing is reported by the source path.
    if (!outside && (!IsMessageFileName(dos::LastName(move.From)) || !IsMessageFileName(dos::LastName(move.To))))
      outside = JournalRefusal{false, move.From};
  }
  for (const std::string& directory : journal.Messages.Directories) check(directory + "/X");
  for (const std::string& directory : journal.KeepDirectories) checkKeep(directory);
  for (const std::string& directory : journal.DropDirectories) checkKeep(directory);
  for (const auto& [directory, names] : journal.DropEntries) {
    checkKeep(directory);
    // Each name is joined to its directory and checked again, because passing the directory says
    // nothing about the entry itself.
    for (const auto& [name, entry] : names) check(directory + "/" + name);
  }
  for (const auto& [hostPath, identity] : journal.Left) check(hostPath);
  if (journal.Settings.LogActions) check(actionlog::LogPath(state.ProgramDirectory));
  return outside;
}

}  // namespace shell
